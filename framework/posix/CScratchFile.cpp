/*
 * Keeps a scratch file that has no name in the file system, in TMPDIR or else /tmp, to append to
 * and read back at any offset. The size kept in Impl is where the next append writes, so Open and
 * Close both set it back to zero.
 */
#include "../CScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::string TemporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return dir && *dir ? dir : "/tmp";
}

// A file without a name where the system offers it, else one whose name is removed at once.
int OpenNameless(const std::string& dir) {
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // mkostemp replaces the six X's to make a new name; unlinking it at once leaves the file
    // reachable only through fd, so it goes away when closed.
    std::string name = dir + "/quorvel-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

}  // namespace

struct CScratchFile::Impl {
    int fd = -1;
    uint64_t size = 0;
};

CScratchFile::CScratchFile() : m_impl(new Impl) {}

CScratchFile::~CScratchFile() {
    Close();
}

bool CScratchFile::Open() {
    Close();
    m_impl->fd = OpenNameless(TemporaryDirectory());
    m_impl->size = 0;
    return m_impl->fd >= 0;
}

bool CScratchFile::IsOpen() const {
    return m_impl->fd >= 0;
}

// A failed append leaves the file's length as it was: whatever it wrote is written over next.
bool CScratchFile::Append(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    const uint64_t start = m_impl->size;
    while (length > 0) {
        // Writes at the kept size rather than at the descriptor's position, so a Read in between
        // never moves where the next append lands.
        ssize_t n = pwrite(m_impl->fd, bytes, length, static_cast<off_t>(m_impl->size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_impl->size = start;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
        m_impl->size += static_cast<uint64_t>(n);
    }
    return true;
}

bool CScratchFile::Read(uint64_t offset, void* data, size_t length) {
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        // pread returns 0 at the end of the file, so reading past what was appended fails rather
        // than looping.
        ssize_t n = pread(m_impl->fd, bytes, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

void CScratchFile::Close() {
    if (m_impl->fd >= 0)
        close(m_impl->fd);
    m_impl->fd = -1;
    m_impl->size = 0;
}
