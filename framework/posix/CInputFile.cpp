#include "../CInputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../CConsole.h"

namespace {

// How often a read from a pipe that brings nothing looks whether the user interrupted.
const int kInterruptCheckMs = 100;

}  // namespace

struct CInputFile::Impl {
    int fd = -1;
    int error = 0;
    bool regular = false;  // a pipe or a device may never bring its next byte

    bool Interrupted();
};

// A pipe whose writer never ends nor writes would hold the program past Ctrl-C: the signal
// need not reach the thread that waits in read, so the wait is cut into short polls.
bool CInputFile::Impl::Interrupted() {
    if (regular)
        return false;
    struct pollfd ready = {fd, POLLIN, 0};
    while (!CConsole::Interrupted()) {
        const int polled = poll(&ready, 1, kInterruptCheckMs);
        if (polled > 0 || (polled < 0 && errno != EINTR))
            return false;
    }
    error = EINTR;
    return true;
}

CInputFile::CInputFile() : m_impl(new Impl) {}

CInputFile::~CInputFile() {
    Close();
}

// Opened without waiting, so that a pipe without a writer does not hold the walk up; the flag is
// taken off again for reading.
CInputFile::OpenResult CInputFile::Open(const CString& path, bool regularOnly) {
    Close();
    m_impl->error = 0;
    int fd;
    do {
        fd = open(path.GetString(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_impl->error = errno;
        return kFailed;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        m_impl->error = errno;
        close(fd);
        return kFailed;
    }
    if (regularOnly && !S_ISREG(info.st_mode)) {
        close(fd);
        return kNotRegular;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_impl->fd = fd;
    m_impl->regular = S_ISREG(info.st_mode);
    return kOpened;
}

size_t CInputFile::Read(void* data, size_t length) {
    if (m_impl->fd < 0 || m_impl->error != 0)
        return 0;
    for (;;) {
        if (m_impl->Interrupted())
            return 0;
        const ssize_t n = read(m_impl->fd, data, length);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR) {
            m_impl->error = errno;
            return 0;
        }
    }
}

bool CInputFile::Seek(int64_t offset, Origin origin, int64_t& position) {
    if (m_impl->fd < 0)
        return false;
    const int whence = origin == kFromStart ? SEEK_SET : origin == kFromEnd ? SEEK_END : SEEK_CUR;
    const off_t moved = lseek(m_impl->fd, static_cast<off_t>(offset), whence);
    if (moved < 0) {
        m_impl->error = errno;
        return false;
    }
    position = moved;
    return true;
}

bool CInputFile::Failed() const {
    return m_impl->error != 0;
}

CString CInputFile::Reason() const {
    char text[256];
    return CString(strerror_r(m_impl->error, text, sizeof text));
}

void CInputFile::Close() {
    if (m_impl->fd >= 0)
        close(m_impl->fd);
    m_impl->fd = -1;
}
