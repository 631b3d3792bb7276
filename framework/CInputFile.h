#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CString.h"

// A file read from its start to its end: a listing read back, a file whose checksum is taken.
// Failures carry the system's reason, for the user.
class CInputFile {
public:
    enum OpenResult { kOpened, kNotRegular, kFailed };

    CInputFile();
    ~CInputFile();
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    // Opens path for reading. With regularOnly, anything but a regular file (a pipe, a device, a
    // socket, whose reading could block or never end) is closed again at once: kNotRegular.
    OpenResult Open(const CString& path, bool regularOnly = false);
    // Up to length bytes; 0 at the end of the file or when reading failed (see Failed).
    size_t Read(void* data, size_t length);
    // Where the next Read starts, from the file's start, its current place or its end (an
    // archive's reader looks for the directory at its end first); false when the file cannot
    // move there (see Failed).
    enum Origin { kFromStart, kFromCurrent, kFromEnd };
    bool Seek(int64_t offset, Origin origin, int64_t& position);
    bool Failed() const;
    // Why opening or reading failed, in the system's words.
    CString Reason() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
