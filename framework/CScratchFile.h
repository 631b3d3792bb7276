#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A file for data too large to keep in memory while a job runs: nobody else sees it, it grows
// at its end, it is read back anywhere, and it is gone when closed or when the process ends.
class CScratchFile {
public:
    CScratchFile();
    ~CScratchFile();
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;

    // Makes the file in the platform's place for temporary files; false when none can be made.
    bool Open();
    bool IsOpen() const;
    // Appends all of data; false on failure.
    bool Append(const void* data, size_t length);
    // Reads length bytes at offset; false when they are not all there.
    bool Read(uint64_t offset, void* data, size_t length);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
