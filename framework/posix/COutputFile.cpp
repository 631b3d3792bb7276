#include "../COutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

const char kEndOfFile = 0x1A;
const int kCreateNew = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
const unsigned kReplacementAttempts = 100;
// As many links in a row as the kernel itself follows before it gives up with ELOOP.
const int kMaxLinksFollowed = 40;

bool SameFile(const struct stat& a, dev_t dev, ino_t ino) {
    return a.st_dev == dev && a.st_ino == ino;
}

// Anything that is not a regular file (a FIFO, a device) is written where it is. O_NONBLOCK
// lets a FIFO without a reader fail at once instead of hanging; writes block again.
int OpenInPlace(const CString& path, int flags) {
    int fd = open(path, O_WRONLY | O_CREAT | flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The path a chain of symbolic links at path ends in: path itself when it is no link. The end
// need not exist: a dangling link's target is where a new file is made. Links among the
// directories of the path need no following, the system finds the same directory either way.
bool FollowLinks(const CString& path, CString& target) {
    target = path;
    for (int followed = 0; followed < kMaxLinksFollowed; followed++) {
        struct stat st;
        if (lstat(target, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[PATH_MAX];
        const ssize_t length = readlink(target, link, sizeof(link));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(link))
            return false;
        // A relative link is relative to the directory the link is in.
        target = link[0] == '/' ? CString()
                                : target.Left(static_cast<size_t>(target.ReverseFind('/') + 1));
        target += CString(link, static_cast<size_t>(length));
    }
    errno = ELOOP;
    return false;
}

// Gives the replacement what the system lets us keep of the old file: its owner and group
// (root may give both, the owner may give a group he belongs to), then its permission bits.
// The replacement was made readable by its owner alone, so a step the system refuses leaves it
// narrower than the old file, never wider; and where the group could not be kept, the group's
// bits are left out, since they were meant for another group.
void KeepOwnerAndMode(int fd, const struct stat& old) {
    const bool groupKept = fchown(fd, old.st_uid, old.st_gid) == 0 ||
                           fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    mode_t mode = old.st_mode & 0777;
    if (!groupKept)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    // Refused (some file systems have no modes of their own), the replacement stays private.
    fchmod(fd, mode);
}

// Gives the replacement the old file's extended attributes, which hold its access control list
// (system.posix_acl_access) and what editors and other programs keep beside a file, as their
// safe save does. Each is copied as it is; one the system refuses (a namespace that needs
// privileges, a file system without them) is left out: an access control list only ever adds
// to the permission bits kept already, so the replacement is at most narrower than the old file.
// After the mode, since setting the mode would change the list's mask.
void KeepExtendedAttributes(const char* old, int fd) {
    ssize_t size = llistxattr(old, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    size = llistxattr(old, names.data(), names.size());
    if (size <= 0)
        return;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += strlen(name) + 1) {
        const ssize_t length = lgetxattr(old, name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<size_t>(length) + 1);
        const ssize_t got = lgetxattr(old, name, value.data(), value.size());
        if (got >= 0)
            fsetxattr(fd, name, value.data(), static_cast<size_t>(got), 0);
    }
}

}  // namespace

struct COutputFile::Impl {
    int fd = -1;
    bool owned = false;
    int error = 0;
    // The file being replaced, known by its device and inode.
    dev_t replacedDev = 0;
    ino_t replacedIno = 0;
    // Where the appended listing began, and what the old file was like before it.
    off_t appendFrom = 0;
    bool droppedEndOfFile = false;
    struct timespec lastWrite = {};

    void Adopt(int descriptor, bool own) {
        fd = descriptor;
        owned = own;
        error = 0;
    }
};

COutputFile::COutputFile() : m_impl(new Impl) {}

COutputFile::~COutputFile() {
    Abandon();
}

// A symbolic link at path stays: what it points to is written, made or replaced.
bool COutputFile::OpenNew(const CString& link) {
    CString path;
    if (!FollowLinks(link, path))
        return false;
    m_strPath = path;
    int fd = open(path, kCreateNew, 0666);
    if (fd >= 0) {
        m_impl->Adopt(fd, true);
        m_kind = kCreated;
        return true;
    }
    struct stat st;
    if (errno != EEXIST)
        return false;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
        return OpenReplacement(path);
    fd = OpenInPlace(path, O_TRUNC);
    if (fd < 0)
        return false;
    m_impl->Adopt(fd, true);
    m_kind = kInPlace;
    return true;
}

// The entry under the output's name is what a listing of its directory finds, so that is the
// one remembered: the links before it were followed already.
bool COutputFile::OpenReplacement(const CString& path) {
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    m_impl->replacedDev = st.st_dev;
    m_impl->replacedIno = st.st_ino;
    if (!CreateReplacement())
        return false;
    KeepOwnerAndMode(m_impl->fd, st);
    KeepExtendedAttributes(path, m_impl->fd);
    return true;
}

bool COutputFile::CreateReplacement() {
    for (unsigned attempt = 0; attempt < kReplacementAttempts; attempt++) {
        CString path = ReplacementPath(attempt);
        int fd = open(path, kCreateNew, 0600);
        if (fd >= 0) {
            m_strReplacement = path;
            m_impl->Adopt(fd, true);
            m_kind = kReplacement;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Appending reads the old end of a regular file; anything else (a FIFO, a device) is opened
// write-only, since reading a FIFO ourselves would take the data meant for its reader.
bool COutputFile::OpenAppend(const CString& path) {
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = OpenInPlace(path, O_APPEND);
        if (fd < 0)
            return false;
        m_impl->Adopt(fd, true);
        m_kind = kInPlace;
        return true;
    }
    int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT && OpenNew(path);
    // Without its old length the file could not be cut back to it.
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    Impl& d = *m_impl;
    d.Adopt(fd, true);
    m_kind = kAppended;
    d.appendFrom = st.st_size;
    d.droppedEndOfFile = false;
    d.lastWrite = st.st_mtim;
    // Text files of old used 0x1A as their end; appending goes where the text really ends.
    char last = 0;
    if (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last == kEndOfFile &&
        ftruncate(fd, st.st_size - 1) == 0) {
        d.appendFrom = st.st_size - 1;
        d.droppedEndOfFile = true;
    }
    return true;
}

// Back to the old length, the dropped end-of-file byte and the old last-write time. After a
// failed close the file is opened once more for it.
void COutputFile::CutBack() {
    Impl& d = *m_impl;
    int fd = d.fd;
    if (fd < 0)
        fd = open(m_strPath, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    // Best effort: a cut-back that fails leaves nothing more to try, and the notice follows.
    const bool cut = ftruncate(fd, d.appendFrom) == 0;
    if (cut && d.droppedEndOfFile && pwrite(fd, &kEndOfFile, 1, d.appendFrom) != 1)
        d.droppedEndOfFile = false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, d.lastWrite};
    futimens(fd, times);
    if (fd != d.fd)
        close(fd);
}

void COutputFile::OpenStandardOutput() {
    Abandon();
    m_strPath.Empty();
    m_bWriteFailed = false;
    m_impl->Adopt(STDOUT_FILENO, false);
    m_kind = kInPlace;
}

bool COutputFile::IsOpen() const {
    return m_impl->fd >= 0;
}

bool COutputFile::WriteBytes(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(m_impl->fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_impl->error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool COutputFile::ReaderGone() const {
    return m_impl->error == EPIPE;
}

bool COutputFile::SyncFile() {
    return fsync(m_impl->fd) == 0;
}

bool COutputFile::CloseFile() {
    Impl& d = *m_impl;
    bool closed = true;
    if (d.fd >= 0 && d.owned)
        closed = close(d.fd) == 0;
    d.fd = -1;
    return closed;
}

bool COutputFile::MoveIntoPlace() {
    return rename(m_strReplacement, m_strPath) == 0;
}

// The replacement had the old file's mode and owner given when it was made; nothing is left to
// carry over, and the plain rename is all there is.
bool COutputFile::ReplaceKeepingAttributes(const CString&) {
    errno = ENOTSUP;
    return false;
}

size_t COutputFile::NameStart(const CString& path) {
    return static_cast<size_t>(path.ReverseFind('/') + 1);
}

bool COutputFile::IsReplacement(const CString& path) const {
    struct stat entry, own;
    return m_kind == kReplacement && lstat(path, &entry) == 0 && fstat(m_impl->fd, &own) == 0 &&
           SameFile(entry, own.st_dev, own.st_ino);
}

bool COutputFile::IsReplaced(const CString& path) const {
    struct stat entry;
    return m_kind == kReplacement && lstat(path, &entry) == 0 &&
           SameFile(entry, m_impl->replacedDev, m_impl->replacedIno);
}

bool COutputFile::ReplacementState(uint64_t& length, CTime& lastWrite) const {
    struct stat st;
    if (m_kind != kReplacement || fstat(m_impl->fd, &st) != 0)
        return false;
    length = static_cast<uint64_t>(st.st_size);
    lastWrite = CTime(static_cast<int64_t>(st.st_mtim.tv_sec));
    return true;
}
