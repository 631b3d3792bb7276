#include "../CInputFile.h"

#include <windows.h>

#include "SystemPath.h"
#include "Utf16.h"

struct CInputFile::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
};

CInputFile::CInputFile() : m_impl(new Impl) {}

CInputFile::~CInputFile() {
    Close();
}

// Others may go on reading, writing and even deleting the file while it is read, as Explorer
// lets them.
CInputFile::OpenResult CInputFile::Open(const CString& path, bool regularOnly) {
    Close();
    m_impl->error = 0;
    // Per thread: the threads that take checksums open files at the same time, and a "no disk"
    // box must not appear for any of them.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HANDLE file = CreateFileW(ToSystemPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_impl->error = GetLastError();
        // A directory cannot be opened so; it is not a file to read, rather than one that fails.
        const DWORD attributes = GetFileAttributesW(ToSystemPath(path).c_str());
        SetThreadErrorMode(oldMode, nullptr);
        if (regularOnly && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return kNotRegular;
        return kFailed;
    }
    SetThreadErrorMode(oldMode, nullptr);
    if (regularOnly && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return kNotRegular;
    }
    m_impl->file = file;
    return kOpened;
}

size_t CInputFile::Read(void* data, size_t length) {
    if (m_impl->file == INVALID_HANDLE_VALUE || m_impl->error != 0)
        return 0;
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(length < 0x40000000 ? length : 0x40000000);
    if (!ReadFile(m_impl->file, data, wanted, &n, nullptr)) {
        // The writer of a pipe closing is its end, not a failure.
        const DWORD error = GetLastError();
        if (error != ERROR_BROKEN_PIPE)
            m_impl->error = error;
        return 0;
    }
    return n;
}

bool CInputFile::Seek(int64_t offset, Origin origin, int64_t& position) {
    if (m_impl->file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD method = origin == kFromStart ? FILE_BEGIN
                         : origin == kFromEnd ? FILE_END
                                              : FILE_CURRENT;
    LARGE_INTEGER distance, moved;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(m_impl->file, distance, &moved, method)) {
        m_impl->error = GetLastError();
        return false;
    }
    position = moved.QuadPart;
    return true;
}

bool CInputFile::Failed() const {
    return m_impl->error != 0;
}

CString CInputFile::Reason() const {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, m_impl->error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0)
        return CString("error " + std::to_string(m_impl->error));
    std::wstring_view message(text, length);
    // The system's messages end in a full stop and a line end.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.remove_suffix(1);
    CString reason = FromUtf16(message);
    LocalFree(text);
    return reason;
}

void CInputFile::Close() {
    if (m_impl->file != INVALID_HANDLE_VALUE)
        CloseHandle(m_impl->file);
    m_impl->file = INVALID_HANDLE_VALUE;
}
