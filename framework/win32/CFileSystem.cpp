#include "../CFileSystem.h"

#include <windows.h>

#include <string>

#include "SystemPath.h"
#include "Utf16.h"

const char CFileSystem::kSeparator = '\\';
// The wide functions take a path of any length in its long form. A path too long even for that
// fails the existence probe as it fails the open, so nothing is deleted for it.
const size_t CFileSystem::kMaxPath = 0;

// Some file systems refuse a file name followed by a backslash; asked again without it, a file
// given as the directory is then "not a directory" everywhere.
CFileSystem::PathKind CFileSystem::QueryPath(const CString& path) {
    DWORD attributes = GetFileAttributesW(ToSystemPath(path).c_str());
    size_t length = path.GetLength();
    if (attributes == INVALID_FILE_ATTRIBUTES && length > 1 && path.GetAt(length - 1) == '\\')
        attributes = GetFileAttributesW(ToSystemPath(path.Left(length - 1)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kQueryFailed;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kDirectory : kNotDirectory;
}

bool CFileSystem::FileExists(const CString& path) {
    const std::wstring systemPath = ToSystemPath(path);
    // Per thread: the walk's and the checksums' threads ask at the same time, and the process's
    // mode is not theirs to change.
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HANDLE file = CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    SetThreadErrorMode(previous, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

void CFileSystem::Remove(const CString& path) {
    DeleteFileW(ToSystemPath(path).c_str());
}

CString CFileSystem::ErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text ? text : L"", length);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.'))
        wide.pop_back();
    if (wide.empty())
        return CString("error ") + CString(std::to_string(error));
    return FromUtf16(wide);
}

int CFileSystem::LastError() {
    return static_cast<int>(GetLastError());
}

void CFileSystem::ClearLastError() {
    SetLastError(ERROR_SUCCESS);
}

// A part that cannot be made may be a drive ("C:") or a share's server: only whether the whole
// path ends as a directory counts.
bool CFileSystem::MakeDirectories(const CString& path, int& error) {
    std::string_view view = path.View();
    DWORD lastError = ERROR_PATH_NOT_FOUND;
    for (size_t end = 1; end <= view.size(); end++) {
        if (end < view.size() && view[end] != '\\' && view[end] != '/')
            continue;
        if (!CreateDirectoryW(ToSystemPath(CString(view.substr(0, end))).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            lastError = GetLastError();
    }
    const DWORD attributes = GetFileAttributesW(ToSystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error =
            static_cast<int>(attributes == INVALID_FILE_ATTRIBUTES ? lastError : ERROR_DIRECTORY);
        return false;
    }
    return true;
}

bool CFileSystem::MakePrivateFile(const CString& path, int& error) {
    HANDLE file = CreateFileW(ToSystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    error = static_cast<int>(GetLastError());
    return error == ERROR_FILE_EXISTS &&
           GetFileAttributesW(ToSystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows does not tell who holds a lock on a file.
CString CFileSystem::LockHolder(const CString&, uint64_t) {
    return CString();
}

CString CFileSystem::DataFolder() {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2)
        return CString();
    return FromUtf16(std::wstring_view(buffer, length)) + "\\Nembrant\\Quorvel\\";
}

CString CFileSystem::AbsolutePath(const CString& path) {
    const std::wstring wide = ToUtf16(path.View());
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return FromUtf16(full);
}
