#include "CReadAhead.h"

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

// Threads that read ahead, each with one request out at a time: they mostly wait for the device
// and rest on a cached tree, so the cores are no limit to their number. Eight read a cold local
// tree as fast as more (docs/benchmark.md). Where each request waits longer, for a server, more
// help: while all are busy, threads are added up to as many as keep the cores busy, each core
// as many as a reading takes time for each moment of processor time it uses, within a bound.
const size_t kThreads = 8;
const size_t kMaxThreads = 64;
// Entries one thread looks up in a row where requests wait long: few, so that a directory's
// lookups are out together. Where they do not, as on a local disk, handing them out costs more
// than it saves: the thread that read the names looks them all up.
const size_t kBatch = 8;
// What may be kept ahead of the walk, and the largest directory read ahead; a larger one the
// walk reads itself, in blocks. Room for 1,024 directories ahead read a cold tree faster than
// room for 256.
CReadAheadQueue::Limits QueueLimits() {
    CReadAheadQueue::Limits limits;
    limits.ahead = 1024;
    limits.bytes = 8 * 1024 * 1024;
    limits.guessed = 2048;
    limits.queued = 4096;
    // A path the kernel cannot take at once would be opened name by name, each time from the
    // root: on a deep chain that costs more than it saves, so such directories are left to the
    // walk, which opens each one relative to its parent.
    limits.pathLength = PATH_MAX;
    return limits;
}
const size_t kMaxChunkBytes = 2 * 1024 * 1024;
// Watched readings in a row without waiting for the device, after which the tree is taken to be
// cached and the read-ahead rests until the walk waits for the device again. Every system call
// costs, so only one reading in 16 is watched (one in four cost a cold walk on the local disk,
// bound by its two cores, 7%); resting, the walk watches its first directory and one in 64 after
// it: a device that has to be waited for is waited for on nearly every one, and on a cached tree
// two getrusage calls in eight directories were 2% of the walk.
const size_t kCachedReads = 4;
const size_t kWatchEvery = 16;
const size_t kWalkWatchEvery = 64;
// The tests' trees are made just before they are read: in eager mode a reading is taken to
// begin this much later, so that the stamps of such a tree do not keep its chunks from use.
const time_t kEagerAge = 3600;
const size_t kBufferSize = 32 * 1024;
const int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::atomic<bool> g_noOpenat2{false};
std::atomic<bool> g_eager{false};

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

// The kernel resolves the whole path at once where it can, refusing links on the way.
int OpenBeneath(int rootFd, std::string_view path) {
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        const std::string text(path);
        const long fd = syscall(SYS_openat2, rootFd, text.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<int>(fd);
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return OpenByNames(rootFd, path);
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
struct timespec ReadingBegins() {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (g_eager.load(std::memory_order_relaxed))
        now.tv_sec += kEagerAge;
    return now;
}

// The names of the whole directory of fd, their facts not looked up yet; none when it cannot be
// read or is too large to be kept ahead. offsets is room of the caller's, kept from one directory
// to the next.
std::unique_ptr<CDirectoryChunk> ReadNames(int fd, bool wantLength, bool wantTime,
                                           std::vector<char>& buffer,
                                           std::vector<size_t>& offsets) {
    auto chunk = std::make_unique<CDirectoryChunk>();
    chunk->wantLength = wantLength;
    chunk->wantTime = wantTime;
    offsets.clear();
    const struct timespec began = ReadingBegins();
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

// The subdirectories of a directory read that would be guessed.
void Subdirectories(const CDirectoryChunk& chunk, std::vector<std::string_view>& names) {
    names.clear();
    for (const CEntryFacts& facts : chunk.entries)
        if (facts.isDirectory && !facts.isLink && !facts.IsDots())
            names.emplace_back(facts.name);
}

}  // namespace

// A disk's blocks are counted, a network file system's requests are not; but waiting for either
// puts the thread to sleep, which a thread that is merely preempted does not do.
CReadAhead::Waits CReadAhead::Waits::Now() {
    Waits waits;
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        waits.blocks = usage.ru_inblock;
        waits.sleeps = usage.ru_nvcsw;
    }
    return waits;
}

struct CReadAhead::Scratch {
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    std::vector<size_t> offsets;
};

// How long a thread has been, by a monotonic clock, how long it ran and how long it waited for a
// processor while it could have run, in microseconds. Without the scheduler's account, the
// processor time comes from getrusage and the waiting for a processor is not known.
struct CReadAhead::Spent {
    int64_t moment = 0, run = 0, queued = 0;

    static Spent Now(int schedstat) {
        Spent spent;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        spent.moment = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
        char text[128];
        const ssize_t n = schedstat >= 0 ? pread(schedstat, text, sizeof text - 1, 0) : -1;
        unsigned long long run = 0, queued = 0;
        if (n > 0) {
            text[n] = 0;
            if (sscanf(text, "%llu %llu", &run, &queued) == 2) {
                spent.run = static_cast<int64_t>(run / 1000);
                spent.queued = static_cast<int64_t>(queued / 1000);
                return spent;
            }
        }
        struct rusage usage;
        if (getrusage(RUSAGE_THREAD, &usage) == 0)
            spent.run =
                (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
                usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        return spent;
    }
};

bool CReadAhead::Waits::Since(const Waits& before) const {
    return blocks != before.blocks || sleeps != before.sleeps;
}

void CReadAhead::SetEager(bool eager) {
    g_eager = eager;
}

CReadAhead::Parent::~Parent() {
    close(fd);
    owner->m_descriptors--;
}

CReadAhead::Reading::~Reading() {
    if (ownsFd && fd >= 0)
        close(fd);
}

CReadAhead::CReadAhead() : m_queue(QueueLimits()) {}

CReadAhead::~CReadAhead() {
    End();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    m_resting.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CReadAhead::Begin(int rootFd, std::string_view rootPath, size_t descriptors) {
    End();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rootFd = rootFd;
    m_queue.Begin(rootPath, '/');
    m_active = g_eager.load();
    m_cachedReads = 0;
    m_waited = m_worked = 0;
    m_allowed = kThreads;
    m_maxDescriptors = descriptors;
}

// Resting, the walk watches one directory in several: that costs it two system calls there, and
// a device that has to be waited for makes it wait on nearly every directory.
bool CReadAhead::Watching() {
    return !m_active.load(std::memory_order_relaxed) && m_opened++ % kWalkWatchEvery == 0;
}

// When the walk had to wait for the device while it opened or read a directory itself, the
// read-ahead starts, or starts again.
void CReadAhead::Watch(const Waits& before) {
    if (m_active.load(std::memory_order_relaxed) || !Waits::Now().Since(before))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rootFd < 0)
        return;
    m_active = true;
    m_cachedReads = 0;
    StartThreads();
}

// Threads are started only once the walk has waited for the device: then at once, since the
// lookups of the directory it waited for are shared with them.
void CReadAhead::StartThreads() {
    StartThreads(std::max(m_allowed, kThreads));
    Notify(m_queue.Size());
}

void CReadAhead::StartThreads(size_t count) {
    while (m_threads.size() < count) {
        const size_t index = m_threads.size();
        m_threads.emplace_back([this, index] { Work(index); });
    }
}

// A reading that waited for the device, from before to after: as many threads read as keep the
// cores busy, each core as many as the readings lately took time, not counting waits for a
// processor, for each moment of processor time they used (a local disk that answers quickly
// keeps the first few, a share that answers each request after a round trip gets many), within
// the bounds, at most twice as many as before at a time. Those past that number rest; more are
// started only while none is idle.
void CReadAhead::Adjust(const Spent& before, const Spent& after) {
    m_waited = m_waited * 7 / 8 + (after.moment - before.moment) - (after.queued - before.queued);
    m_worked = m_worked * 7 / 8 + (after.run - before.run);
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int64_t keepBusy = cores * m_waited / std::max<int64_t>(m_worked, 1);
    const size_t allowed = static_cast<size_t>(
        std::clamp<int64_t>(keepBusy, static_cast<int64_t>(kThreads),
                            static_cast<int64_t>(std::min(kMaxThreads, 2 * m_allowed))));
    if (allowed > m_allowed)
        m_resting.notify_all();
    m_allowed = allowed;
    if (m_idle == 0)
        StartThreads(m_allowed);
}

// Whether lookups are handed out in batches: where requests wait long enough that more threads
// than the first few read, and before any reading was timed (the directory whose reading made
// the walk wait is looked up first); always in eager mode, so that tests see it.
bool CReadAhead::Spreading() const {
    return m_allowed > kThreads || m_waited == 0 || g_eager.load(std::memory_order_relaxed);
}

void CReadAhead::Notify(size_t items) {
    for (size_t k = 0; k < items && k < m_threads.size(); k++) m_work.notify_one();
}

void CReadAhead::End() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.Clear();
    // Lookups not handed out yet are not made; those under way finish, and are thrown away.
    m_lookups.clear();
    // The threads still reading use the root's descriptor.
    m_waiting++;
    m_done.wait(lock, [this] { return m_reading == 0; });
    m_waiting--;
    if (m_rootFd >= 0)
        close(m_rootFd);
    m_rootFd = -1;
    m_opened = 0;
    m_planned = false;
}

void CReadAhead::Plan(const CStringList& directories, bool wantLength, bool wantTime) {
    // Resting, it keeps no plans: the walk reads what comes next itself.
    if (!m_active.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rootFd < 0)
        return;
    m_planned = true;
    if (m_queue.Plan(directories, wantLength, wantTime) != 0)
        StartThreads();
}

std::unique_ptr<CDirectoryChunk> CReadAhead::Take(std::string_view directory) {
    // Until the walk plans, the queue stays empty: resting, the walk does not take the lock.
    if (!m_planned)
        return nullptr;
    std::unique_ptr<CReadAheadQueue::Chunk> chunk;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_rootFd >= 0 && !m_queue.Take(directory, chunk)) {
        m_waiting++;
        m_done.wait(lock, [&] { return m_queue.Take(directory, chunk); });
        m_waiting--;
    }
    const bool threads = !m_threads.empty();
    lock.unlock();
    // There is room for one more ahead.
    if (threads)
        m_work.notify_one();
    return std::unique_ptr<CDirectoryChunk>(static_cast<CDirectoryChunk*>(chunk.release()));
}

// The count is checked and raised in one step: several threads may be done at once.
bool CReadAhead::ReserveDescriptor() {
    size_t kept = m_descriptors.load();
    while (kept < m_maxDescriptors)
        if (m_descriptors.compare_exchange_weak(kept, kept + 1))
            return true;
    return false;
}

// Opens a planned directory: a guess by its name in the directory it was found in, which was
// opened below the root, the others by their path below the root; never through a link.
static int OpenPlanned(int rootFd, const std::string& path, const CReadAheadQueue::Origin* origin,
                       int parentFd) {
    if (origin)
        return openat(parentFd, LastName(path).c_str(), kOpenDirectory);
    return OpenBeneath(rootFd, path);
}

void CReadAhead::Work(size_t index) {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (index >= m_allowed) {
            m_resting.wait(lock, [&] { return m_quit || index < m_allowed; });
            if (m_quit)
                return;
        }
        std::shared_ptr<Reading> reading;
        size_t first = 0, last = 0;
        std::shared_ptr<CReadAheadQueue::Item> item;
        std::shared_ptr<CReadAheadQueue::Origin> origin;
        // Lookups of directories read come before new directories: the walk needs them first.
        m_idle++;
        m_work.wait(lock, [&] {
            return m_quit || index >= m_allowed || (reading = NextBatch(first, last)) ||
                   (m_active && m_rootFd >= 0 && (item = m_queue.Start(origin)));
        });
        m_idle--;
        if (m_quit)
            return;
        if (!reading && !item)
            continue;
        m_reading++;
        if (reading)
            LookUp(lock, std::move(reading), first, last);
        else
            ReadNames(lock, std::move(item), std::move(origin), scratch);
        m_reading--;
        if (m_waiting != 0 && m_reading == 0)
            m_done.notify_all();
    }
}

// The next batch of lookups to make, from the oldest reading that has one.
std::shared_ptr<CReadAhead::Reading> CReadAhead::NextBatch(size_t& first, size_t& last) {
    if (m_lookups.empty())
        return nullptr;
    std::shared_ptr<Reading> reading = m_lookups.front();
    first = reading->handedOut;
    last = std::min(first + reading->batch, reading->count);
    reading->handedOut = last;
    reading->busy++;
    if (last == reading->count)
        m_lookups.pop_front();
    return reading;
}

// Opens and reads a planned directory's names, then looks up the first batch of its entries
// and hands out the others. Called and returning with the lock held.
void CReadAhead::ReadNames(std::unique_lock<std::mutex>& lock,
                           std::shared_ptr<CReadAheadQueue::Item> item,
                           std::shared_ptr<CReadAheadQueue::Origin> origin, Scratch& scratch) {
    const int rootFd = m_rootFd;
    const bool watched = m_reads++ % kWatchEvery == 0;
    lock.unlock();
    const Waits before = watched ? Waits::Now() : Waits();
    // The scheduler's account of this thread, open while a reading is watched: no descriptor
    // outlives the walk.
    const int schedstat = watched ? open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC) : -1;
    const Spent began = watched ? Spent::Now(schedstat) : Spent();
    const Parent* parent = static_cast<const Parent*>(origin.get());
    const int fd = OpenPlanned(rootFd, item->Path(), parent, parent ? parent->fd : -1);
    // Closing the parent, when this was its last guess, is no business of the lock.
    origin.reset();
    std::unique_ptr<CDirectoryChunk> chunk;
    if (fd >= 0)
        chunk =
            ::ReadNames(fd, item->WantLength(), item->WantTime(), scratch.buffer, scratch.offsets);
    const Spent ended = watched ? Spent::Now(schedstat) : Spent();
    if (schedstat >= 0)
        close(schedstat);
    const bool cached = watched && !Waits::Now().Since(before);
    lock.lock();
    if (watched)
        m_cachedReads = cached ? m_cachedReads + 1 : 0;
    if (m_cachedReads >= kCachedReads && !g_eager.load())
        m_active = false;
    if (watched && !cached)
        Adjust(began, ended);
    if (!chunk) {
        Done(lock, *item, nullptr, fd);
        return;
    }
    auto reading = std::make_shared<Reading>();
    reading->item = std::move(item);
    reading->chunk = std::move(chunk);
    reading->entries = reading->chunk->entries.data();
    reading->count = reading->chunk->entries.size();
    reading->wantLength = reading->chunk->wantLength;
    reading->wantTime = reading->chunk->wantTime;
    reading->fd = fd;
    reading->ownsFd = true;
    const size_t count = reading->count;
    reading->batch = Spreading() ? kBatch : count;
    reading->handedOut = std::min(reading->batch, count);
    reading->busy = 1;
    if (reading->handedOut < count) {
        m_lookups.push_back(reading);
        Notify((count - reading->handedOut + kBatch - 1) / kBatch);
    }
    const size_t end = reading->handedOut;
    LookUp(lock, std::move(reading), 0, end);
}

// Looks up entries first to last of a reading; the thread that makes the last lookups of a
// directory read ahead completes it, of the walk's tells the walk. Called and returning with the
// lock held.
void CReadAhead::LookUp(std::unique_lock<std::mutex>& lock, std::shared_ptr<Reading> reading,
                        size_t first, size_t last) {
    lock.unlock();
    for (size_t i = first; i < last; i++)
        CStatBatch::LookUp(reading->fd, reading->entries[i], reading->wantLength,
                           reading->wantTime);
    lock.lock();
    reading->busy--;
    if (reading->busy == 0 && reading->handedOut == reading->count) {
        if (reading->item)
            Complete(lock, *reading);
        else
            m_done.notify_all();
    }
    // The last one to let go of a reading closes its descriptor, outside the lock.
    if (reading.use_count() == 1) {
        lock.unlock();
        reading.reset();
        lock.lock();
    }
}

bool CReadAhead::LookUp(int fd, std::vector<CEntryFacts>& entries, bool wantLength, bool wantTime) {
    if (!m_active.load(std::memory_order_relaxed) || entries.size() <= kBatch ||
        !(wantLength || wantTime))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_threads.empty() || m_rootFd < 0 || !Spreading())
        return false;
    auto reading = std::make_shared<Reading>();
    reading->entries = entries.data();
    reading->count = entries.size();
    reading->wantLength = wantLength;
    reading->wantTime = wantTime;
    reading->fd = fd;
    reading->batch = kBatch;
    // The walk waits for these: they go first, and the walk takes its share of them.
    m_lookups.push_front(reading);
    Notify((reading->count + kBatch - 1) / kBatch - 1);
    size_t first = 0, last = 0;
    while (!m_lookups.empty() && m_lookups.front() == reading) {
        std::shared_ptr<Reading> mine = NextBatch(first, last);
        LookUp(lock, std::move(mine), first, last);
    }
    m_waiting++;
    m_done.wait(lock, [&] { return reading->busy == 0; });
    m_waiting--;
    return true;
}

void CReadAhead::Complete(std::unique_lock<std::mutex>& lock, Reading& reading) {
    const int fd = reading.fd;
    reading.fd = -1;
    Done(lock, *reading.item, std::move(reading.chunk), fd);
    reading.item.reset();
}

// A reading is over: its chunk goes to the queue, to be taken by the walk with the directory's
// descriptor while descriptors may be kept; that descriptor also serves the guesses of its
// subdirectories. Called and returning with the lock held.
void CReadAhead::Done(std::unique_lock<std::mutex>& lock, CReadAheadQueue::Item& item,
                      std::unique_ptr<CDirectoryChunk> chunk, int fd) {
    std::vector<std::string_view> subdirectories;
    if (chunk)
        Subdirectories(*chunk, subdirectories);
    std::shared_ptr<Parent> kept;
    if (chunk && fd >= 0 && ReserveDescriptor()) {
        chunk->KeepDescriptor(fd, &m_descriptors);
        fd = -1;
        if (!subdirectories.empty() && ReserveDescriptor()) {
            const int copy = fcntl(chunk->Descriptor(), F_DUPFD_CLOEXEC, 0);
            if (copy >= 0) {
                kept = std::make_shared<Parent>();
                kept->fd = copy;
                kept->owner = this;
            } else {
                m_descriptors--;
            }
        }
    } else if (!subdirectories.empty() && fd >= 0 && ReserveDescriptor()) {
        kept = std::make_shared<Parent>();
        kept->fd = fd;
        kept->owner = this;
        fd = -1;
    }
    const CReadAheadQueue::Finished finished =
        m_queue.Finish(item, std::move(chunk), subdirectories, kept);
    if (finished.awaited)
        m_done.notify_all();
    Notify(finished.guesses);
    // Closing a descriptor nobody keeps is no business of the lock; but it is closed before the
    // thread counts as done, so that a walk that ends leaves nothing open.
    if (fd >= 0 || kept.use_count() == 1) {
        lock.unlock();
        if (fd >= 0)
            close(fd);
        kept.reset();
        lock.lock();
    }
}
