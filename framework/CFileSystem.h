#pragma once

#include <cstddef>
#include <cstdint>

#include "CString.h"

// The few file operations a listing needs besides enumeration and the output stream.
class CFileSystem {
public:
    enum PathKind { kQueryFailed, kDirectory, kNotDirectory };

    // The separator that ends every directory path: "\\" on Windows, "/" on POSIX.
    static const char kSeparator;
    // The longest path the platform's file functions take; 0 for no limit.
    static const size_t kMaxPath;

    // What the path names. A trailing separator is allowed.
    static PathKind QueryPath(const CString& path);
    // True when the file can be opened for reading while others read it too; a directory never
    // counts. Shows no system error dialog.
    static bool FileExists(const CString& path);
    // Deletes a file; the result does not matter to the callers.
    static void Remove(const CString& path);
    // Makes the directory and those above it that are missing, each open to the user alone
    // (0700 on POSIX; on Windows each takes its parent's access list); false with errno's or
    // GetLastError's code in error when one cannot be made.
    static bool MakeDirectories(const CString& path, int& error);
    // Makes an empty file open to the user alone (0600 on POSIX; on Windows it takes its folder's
    // access list) unless the path names one already, which is left as it is; false with the
    // error's code when it can be neither made nor found.
    static bool MakePrivateFile(const CString& path, int& error);
    // Who holds a lock for writing on that byte of the file: "quorvel --add /media/cdrom
    // (process 1234)"; empty when none does, or the system cannot tell.
    static CString LockHolder(const CString& path, uint64_t offset);
    // The path made absolute against the current directory, as the system resolves it; the
    // path as it was when that fails.
    static CString AbsolutePath(const CString& path);
    // The folder where this program keeps its data for the user, ending in the separator:
    // $XDG_DATA_HOME/quorvel/ (else ~/.local/share/quorvel/), %LOCALAPPDATA%\Nembrant\Quorvel\.
    // Empty when the system names no such place.
    static CString DataFolder();
    // The system's own words for an error number (errno on POSIX, a Windows error code there),
    // as one line without a closing period: "Permission denied", "Access is denied".
    static CString ErrorText(int error);
    // The error number the last failed system call of this thread left, and clearing it.
    static int LastError();
    static void ClearLastError();
};
