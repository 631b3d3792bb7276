/*
 * Keeps a temporary file that grows only by appends and is read back at any offset, and that the
 * system deletes once its handle closes. Open makes a fresh file, closing any earlier one first.
 * Append writes at the tracked end and Read at a given offset, both through OVERLAPPED positions
 * rather than the file pointer. Both split a request into pieces of at most 1 GiB, so each piece
 * fits in a DWORD.
 */
#include "../CScratchFile.h"

#include <windows.h>

// The file's name never leaves this file, so it is made and opened with the wide functions and
// whatever the user's temporary folder is called does not matter.

struct CScratchFile::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Bytes appended so far; the next append writes at this offset.
    uint64_t size = 0;
};

namespace {

// Splits a 64-bit offset into the two halves OVERLAPPED takes: 0x100000010 gives high 1 and low
// 0x10.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

CScratchFile::CScratchFile() : m_impl(new Impl) {}

CScratchFile::~CScratchFile() {
    Close();
}

bool CScratchFile::Open() {
    Close();
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A length above MAX_PATH means the folder did not fit the buffer.
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"qvl", 0, name) == 0)
        return false;
    m_impl->file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (m_impl->file == INVALID_HANDLE_VALUE) {
        // With 0 as its number, GetTempFileNameW has already created an empty file of that name,
        // so the file is removed when it cannot be opened.
        DeleteFileW(name);
        return false;
    }
    m_impl->size = 0;
    return true;
}

bool CScratchFile::IsOpen() const {
    return m_impl->file != INVALID_HANDLE_VALUE;
}

// A failed append leaves the file's length as it was: whatever it wrote is written over next.
bool CScratchFile::Append(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    const uint64_t start = m_impl->size;
    while (length > 0) {
        OVERLAPPED where = At(m_impl->size);
        DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        // A count of zero would loop forever, so it counts as a failure.
        if (!WriteFile(m_impl->file, bytes, chunk, &written, &where) || written == 0) {
            m_impl->size = start;
            return false;
        }
        bytes += written;
        length -= written;
        m_impl->size += written;
    }
    return true;
}

bool CScratchFile::Read(uint64_t offset, void* data, size_t length) {
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        OVERLAPPED where = At(offset);
        DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD read = 0;
        // A read of zero bytes, as at the end of the file, fails rather than loops.
        if (!ReadFile(m_impl->file, bytes, chunk, &read, &where) || read == 0)
            return false;
        bytes += read;
        length -= read;
        offset += read;
    }
    return true;
}

void CScratchFile::Close() {
    if (m_impl->file != INVALID_HANDLE_VALUE)
        CloseHandle(m_impl->file);
    m_impl->file = INVALID_HANDLE_VALUE;
    m_impl->size = 0;
}
