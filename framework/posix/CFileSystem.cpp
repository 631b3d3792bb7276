#include "../CFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

const char CFileSystem::kSeparator = '/';
const size_t CFileSystem::kMaxPath = 0;

// stat("file/") fails with ENOTDIR, so the path is looked at without its trailing separator:
// a regular file given as the directory is then "not a directory", as on Windows.
CFileSystem::PathKind CFileSystem::QueryPath(const CString& path) {
    CString bare = path;
    while (bare.GetLength() > 1 && bare.GetAt(bare.GetLength() - 1) == '/')
        bare.Truncate(bare.GetLength() - 1);
    struct stat st;
    if (stat(bare, &st) != 0)
        return kQueryFailed;
    return S_ISDIR(st.st_mode) ? kDirectory : kNotDirectory;
}

// Only a regular file counts: a device, a FIFO or a terminal named as the output is written to
// as it is, and never offered for deletion.
bool CFileSystem::FileExists(const CString& path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    bool exists = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return exists;
}

void CFileSystem::Remove(const CString& path) {
    unlink(path);
}

CString CFileSystem::ErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r may answer with a text of its own instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return CString(text);
}

int CFileSystem::LastError() {
    return errno;
}

void CFileSystem::ClearLastError() {
    errno = 0;
}

bool CFileSystem::MakeDirectories(const CString& path, int& error) {
    std::string_view view = path.View();
    for (size_t end = 1; end <= view.size(); end++) {
        if (end < view.size() && view[end] != '/')
            continue;
        const CString part(view.substr(0, end));
        if (mkdir(part, 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

bool CFileSystem::MakePrivateFile(const CString& path, int& error) {
    const int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file >= 0) {
        close(file);
        return true;
    }
    error = errno;
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0;
}

// The lock a writer of SQLite holds is a POSIX record lock, whose holder the system tells; the
// holder's command line says what it is doing.
CString CFileSystem::LockHolder(const CString& path, uint64_t offset) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return CString();
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    const bool asked = fcntl(file, F_GETLK, &lock) == 0;
    close(file);
    if (!asked || lock.l_type != F_WRLCK || lock.l_pid <= 0)
        return CString();
    const std::string process = std::to_string(lock.l_pid);
    std::string line;
    if (FILE* cmdline = fopen(("/proc/" + process + "/cmdline").c_str(), "re")) {
        char buffer[512];
        const size_t length = fread(buffer, 1, sizeof(buffer), cmdline);
        fclose(cmdline);
        line.assign(buffer, length);
        while (!line.empty() && line.back() == '\0') line.pop_back();
        for (char& c : line) {
            if (c == '\0')
                c = ' ';
        }
    }
    return CString(line.empty() ? "process " + process : line + " (process " + process + ")");
}

// Only an absolute $XDG_DATA_HOME counts: a relative one would move with the working directory.
CString CFileSystem::DataFolder() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return CString(data) + "/quorvel/";
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return CString(home) + "/.local/share/quorvel/";
    return CString();
}

// Links are followed: the path names the directory where it really lies, on its volume.
CString CFileSystem::AbsolutePath(const CString& path) {
    char* resolved = realpath(path, nullptr);
    if (!resolved)
        return path;
    CString absolute(resolved);
    free(resolved);
    return absolute;
}
