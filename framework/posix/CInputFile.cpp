#include "../CInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct CInputFile::Impl {
    int fd = -1;
    int error = 0;
};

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
    return kOpened;
}

size_t CInputFile::Read(void* data, size_t length) {
    if (m_impl->fd < 0 || m_impl->error != 0)
        return 0;
    for (;;) {
        const ssize_t n = read(m_impl->fd, data, length);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR) {
            m_impl->error = errno;
            return 0;
        }
    }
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
