#pragma once

#include <functional>
#include <string>

#include "CFileChecksum.h"
#include "CInputFile.h"
#include "CSha256.h"
#include "CString.h"

// Reads files through a buffer of its own and takes their SHA-256. One per thread.
class CFileHasher {
public:
    static const size_t kBufferSize = 256 * 1024;

    // The checksum of the regular file at path; a link is followed. Anything but a regular file
    // is kNone; kFailed comes with the system's reason. stop, when given, is asked between the
    // buffers: once it says true the reading ends, however large the file, with kNone.
    CFileChecksum Hash(const CString& path, CString& reason,
                       const std::function<bool()>& stop = nullptr);

private:
    CInputFile m_file;
    CSha256 m_sha;
    std::string m_buffer;
};
