#include "CDirectoryReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// The largest directory read ahead; a larger one the walk reads itself, in blocks.
const size_t kMaxChunkBytes = 2 * 1024 * 1024;
const size_t kBufferSize = 32 * 1024;
const int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens path (below dirFd, ending in "/") one name after the other, none of them a link: for a
// kernel that does not have openat2.
int OpenByNames(int dirFd, std::string_view path) {
    int fd = dirFd;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string name(path.substr(0, slash));
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        const int next = openat(fd, name.c_str(), kOpenDirectory);
        if (fd != dirFd)
            close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    return fd == dirFd ? -1 : fd;
}

// The last name of a path ending in "/".
std::string LastName(std::string_view path) {
    path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Room for count more entries with bytes more of names, growing by halves at least, so that a
// large directory read in many blocks is not copied again for every block.
void MakeRoom(CDirectoryChunk& chunk, size_t count, size_t bytes) {
    if (chunk.names.size() + bytes > chunk.names.capacity())
        chunk.names.reserve(std::max(chunk.names.size() + bytes, chunk.names.capacity() * 3 / 2));
    if (chunk.entries.size() + count > chunk.entries.capacity())
        chunk.entries.reserve(
            std::max(chunk.entries.size() + count, chunk.entries.capacity() * 3 / 2));
}

// When a reading begins, by the clock the kernel stamps changes with.
struct timespec ReadingBegins(int64_t age) {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += age;
    return now;
}

// The names of the whole directory of fd, their facts not looked up yet; none when it cannot be
// read or is too large to be kept ahead. buffer and offsets are room for the reading.
std::unique_ptr<CDirectoryChunk> ReadNames(int fd, bool wantLength, bool wantTime, int64_t age,
                                           std::vector<char>& buffer,
                                           std::vector<size_t>& offsets) {
    auto chunk = std::make_unique<CDirectoryChunk>();
    chunk->wantLength = wantLength;
    chunk->wantTime = wantTime;
    offsets.clear();
    const struct timespec began = ReadingBegins(age);
    struct statx sx;
    bool complete =
        statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_MTIME | STATX_CTIME, &sx) == 0;
    if (complete)
        chunk->Describe(sx, began);
    while (complete) {
        const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        size_t count = 0;
        for (ssize_t pos = 0; pos < n; count++)
            pos += reinterpret_cast<const dirent64*>(buffer.data() + pos)->d_reclen;
        MakeRoom(*chunk, count, static_cast<size_t>(n));
        for (ssize_t pos = 0; pos < n;) {
            const struct dirent64* record = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += record->d_reclen;
            offsets.push_back(chunk->names.size());
            chunk->names.append(record->d_name);
            chunk->names.push_back('\0');
            CEntryFacts facts;
            facts.type = record->d_type;
            chunk->entries.push_back(facts);
        }
        complete = chunk->Bytes() + offsets.size() * sizeof(size_t) <= kMaxChunkBytes;
    }
    if (!complete)
        return nullptr;
    for (size_t i = 0; i < offsets.size(); i++)
        chunk->entries[i].name = chunk->names.data() + offsets[i];
    return chunk;
}

}  // namespace

CDirectoryReader::Directory::~Directory() {
    close(fd);
    m_budget.Give();
}

std::shared_ptr<CReadAheadQueue::Origin> CDirectoryReader::Root(int rootFd,
                                                                CDescriptorBudget& budget) {
    if (!budget.Take())
        return nullptr;
    const int copy = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        budget.Give();
        return nullptr;
    }
    return std::make_shared<Directory>(copy, budget);
}

std::shared_ptr<CReadAheadQueue::Origin> CDirectoryChunk::ShareAsParent(CDescriptorBudget& budget) {
    const int copy = m_fd >= 0 ? fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (copy < 0) {
        budget.Give();
        return nullptr;
    }
    auto directory = std::make_shared<CDirectoryReader::Directory>(copy, budget);
    directory->dev = dev;
    directory->ino = ino;
    return directory;
}

bool CDirectoryChunk::Confirm() {
    const auto* parent = static_cast<const CDirectoryReader::Directory*>(openedIn.get());
    struct stat st;
    return parent && !name.empty() &&
           fstatat(parent->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(st.st_mode) && Describes(st);
}

bool CDirectoryChunk::OpenedIn(dev_t parentDev, ino_t parentIno) const {
    const auto* parent = static_cast<const CDirectoryReader::Directory*>(openedIn.get());
    return parent && parent->ino != 0 && parent->dev == parentDev && parent->ino == parentIno;
}

// Up to 4,096 (beyond, the walk's share stops growing), or 1,024 when the limit is unknown.
size_t CDirectoryReader::DescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY
               ? 4096
               : static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur, 4096));
}

// A path the kernel cannot take at once would be opened name by name, each time from the root:
// on a deep chain that costs more than it saves, so such directories are left to the walk, which
// opens each one relative to its parent.
size_t CDirectoryReader::PathLimit() {
    return PATH_MAX;
}

// The kernel resolves the whole path at once where it can, refusing links on the way.
int CDirectoryReader::OpenBeneath(int rootFd, std::string_view path) {
    if (!m_noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        const std::string text(path);
        const long fd = syscall(SYS_openat2, rootFd, text.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<int>(fd);
        m_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return OpenByNames(rootFd, path);
}

// A guess by its name in the directory it was found in, which was opened below the root; a
// planned directory by its path below the root.
std::unique_ptr<CReadAheadHost::Chunk> CDirectoryReader::Read(const CReadAheadQueue::Origin& root,
                                                              const CReadAheadQueue::Origin* parent,
                                                              const CReadAheadQueue::Item& item,
                                                              int64_t age,
                                                              CDescriptorBudget& budget) {
    const auto* directory = static_cast<const Directory*>(parent);
    const int fd = directory ? openat(directory->fd, LastName(item.Path()).c_str(), kOpenDirectory)
                             : OpenBeneath(static_cast<const Directory&>(root).fd, item.Path());
    std::unique_ptr<CDirectoryChunk> chunk;
    if (fd >= 0) {
        std::vector<char> buffer(kBufferSize);
        std::vector<size_t> offsets;
        chunk = ReadNames(fd, item.WantLength(), item.WantTime(), age, buffer, offsets);
    }
    if (!chunk) {
        if (fd >= 0)
            close(fd);
        budget.Give();
        return nullptr;
    }
    chunk->KeepDescriptor(fd, &budget);
    if (directory)
        chunk->name = LastName(item.Path());
    return chunk;
}

// How long a thread has been, by a monotonic clock, how long it ran and how long it waited for a
// processor while it could have run, from the scheduler's account; without it, the processor
// time comes from getrusage and the waiting for a processor is not known.
CReadAheadHost::Sample CDirectoryReader::Measure(bool times, CDescriptorBudget& budget) {
    Sample sample;
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        sample.waits = usage.ru_inblock + usage.ru_nvcsw;
        sample.run =
            (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    }
    if (!times)
        return sample;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    sample.moment = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    if (!budget.Take())
        return sample;
    const int schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t n = schedstat >= 0 ? pread(schedstat, text, sizeof text - 1, 0) : -1;
    if (schedstat >= 0)
        close(schedstat);
    budget.Give();
    unsigned long long run = 0, queued = 0;
    if (n > 0) {
        text[n] = 0;
        if (sscanf(text, "%llu %llu", &run, &queued) == 2) {
            sample.run = static_cast<int64_t>(run / 1000);
            sample.queued = static_cast<int64_t>(queued / 1000);
        }
    }
    return sample;
}

// A disk's blocks are counted, a network file system's requests are not; but waiting for either
// puts the thread to sleep, which a thread that is merely preempted does not do.
bool CDirectoryReader::Waited(const Sample& before, const Sample& after) {
    return after.waits != before.waits;
}
