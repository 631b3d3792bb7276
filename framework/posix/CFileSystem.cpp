#include "../CFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The lock a writer of SQLite holds is a POSIX record lock, which the system lists with its
// holder in /proc/locks. The file is not opened to ask: closing it would drop the locks this
// process's own connections hold on it.
CString CFileSystem::LockHolder(const CString& path, uint64_t offset) {
    struct stat st;
    if (stat(path, &st) != 0)
        return CString();
    char device[64];
    snprintf(device, sizeof(device), "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    FILE* locks = fopen("/proc/locks", "re");
    if (!locks)
        return CString();
    long holder = 0;
    char line[256];
    while (holder == 0 && fgets(line, sizeof(line), locks)) {
        char kind[16], access[16], file[64], end[32];
        long pid = 0;
        unsigned long long start = 0;
        if (sscanf(line, "%*s %15s %*s %15s %ld %63s %llu %31s", kind, access, &pid, file, &start,
                   end) != 6 ||
            strcmp(kind, "POSIX") != 0 || strcmp(access, "WRITE") != 0 ||
            strcmp(file, device) != 0 || start > offset)
            continue;
        if (strcmp(end, "EOF") == 0 || strtoull(end, nullptr, 10) >= offset)
            holder = pid;
    }
    fclose(locks);
    if (holder <= 0)
        return CString();
    const std::string process = std::to_string(holder);
    std::string command;
    if (FILE* cmdline = fopen(("/proc/" + process + "/cmdline").c_str(), "re")) {
        char buffer[512];
        const size_t length = fread(buffer, 1, sizeof(buffer), cmdline);
        fclose(cmdline);
        command.assign(buffer, length);
        while (!command.empty() && command.back() == '\0') command.pop_back();
        for (char& c : command) {
            if (c == '\0')
                c = ' ';
        }
    }
    return CString(command.empty() ? "process " + process : command + " (process " + process + ")");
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
