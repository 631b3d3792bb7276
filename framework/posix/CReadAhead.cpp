#include "CReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

namespace {

// Threads that read ahead, each with one request out at a time. Measured on a tree of 10,000
// directories and 190,000 files with the page cache dropped, 2 cores, a listing with sizes and
// dates, medians against the walk without read-ahead: 2 threads 0.95x of its time, 3 threads
// 0.80x, 4 threads 0.60-0.75x, 8 threads 0.55-0.60x, 16 threads no better than 8; 8 threads with
// room for 1,024 directories ahead rather than 256 0.55x; later, 12 threads as fast as 8, 16 and
// 24 threads slower. The threads mostly wait for the device and rest on a cached tree, so the
// 2 cores are no limit to their number.
const size_t kThreads = 8;
// What may be kept ahead of the walk, and the largest directory read ahead; a larger one the
// walk reads itself, in blocks.
const size_t kBudgetBytes = 8 * 1024 * 1024;
const size_t kMaxAhead = 1024;
const size_t kMaxChunkBytes = 2 * 1024 * 1024;
const size_t kMaxGuessed = 2048;
// Plans kept at most: those the walk needs last are forgotten first, and read by the walk
// itself, so that a directory of a million subdirectories costs no second list of their paths.
const size_t kMaxQueued = 4096;
// Directories read ahead in a row without waiting for the device, after which the tree is taken
// to be cached and the read-ahead rests until the walk waits for the device again. Every
// system call costs, so only every fourth reading is watched.
const size_t kCachedReads = 16;
const size_t kWatchEvery = 4;
const size_t kBufferSize = 32 * 1024;
const int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::atomic<bool> g_noOpenat2{false};
std::atomic<bool> g_eager{false};

// A path the kernel cannot take at once would be opened name by name, each time from the root:
// on a deep chain that costs more than it saves, so such directories are left to the walk,
// which opens each one relative to its parent.
bool TooLong(size_t length) {
    return length >= PATH_MAX;
}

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

// The whole directory of fd with the facts asked for; none when it cannot be read or is too
// large to be kept ahead. offsets is room of the caller's, kept from one directory to the next.
std::unique_ptr<CDirectoryChunk> ReadDirectory(int fd, bool wantLength, bool wantTime,
                                               std::vector<char>& buffer,
                                               std::vector<size_t>& offsets) {
    auto chunk = std::make_unique<CDirectoryChunk>();
    chunk->wantLength = wantLength;
    chunk->wantTime = wantTime;
    offsets.clear();
    struct stat st;
    bool complete = fstat(fd, &st) == 0;
    if (complete)
        chunk->Describe(st);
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
    for (size_t i = 0; i < offsets.size(); i++) {
        CEntryFacts& facts = chunk->entries[i];
        facts.name = chunk->names.data() + offsets[i];
        CStatBatch::LookUp(fd, facts, wantLength, wantTime);
    }
    return chunk;
}

// Whether the directory has a subdirectory that would be guessed.
bool HasSubdirectories(const CDirectoryChunk& chunk) {
    for (const CEntryFacts& facts : chunk.entries)
        if (facts.isDirectory && !facts.isLink && !facts.IsDots())
            return true;
    return false;
}

}  // namespace

// A disk's blocks are counted, a network file system's requests are not; but waiting for either
// puts the thread to sleep, which a thread that is merely preempted does not do.
bool CReadAhead::IsBelow(std::string_view path, std::string_view ancestor) {
    return path.size() > ancestor.size() && path.substr(0, ancestor.size()) == ancestor;
}

CReadAhead::Waits CReadAhead::Waits::Now() {
    Waits waits;
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        waits.blocks = usage.ru_inblock;
        waits.sleeps = usage.ru_nvcsw;
    }
    return waits;
}

bool CReadAhead::Waits::Since(const Waits& before) const {
    return blocks != before.blocks || sleeps != before.sleeps;
}

void CReadAhead::SetEager(bool eager) {
    g_eager = eager;
}

CReadAhead::Parent::~Parent() {
    close(fd);
    owner->m_parents--;
}

CReadAhead::~CReadAhead() {
    End();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CReadAhead::Begin(int rootFd, std::string_view rootPath, size_t descriptors) {
    End();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rootFd = rootFd;
    m_rootPath.assign(rootPath);
    m_active = g_eager.load();
    m_cachedReads = 0;
    m_maxParents = descriptors;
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

void CReadAhead::StartThreads() {
    if (m_queue.empty())
        return;
    while (m_threads.size() < kThreads) m_threads.emplace_back([this] { Work(); });
    Notify(m_queue.size());
}

void CReadAhead::End() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<Item>& item : m_queue) Drop(*item);
    Erase(m_queue.size());
    // The threads still reading use the root's descriptor.
    m_waiting++;
    m_done.wait(lock, [this] { return m_reading == 0; });
    m_waiting--;
    if (m_rootFd >= 0)
        close(m_rootFd);
    m_rootFd = -1;
    m_rootPath.clear();
}

// The queue is changed only here and in Trim, which keep m_queued: every item before it is read,
// being read or ready, so that the next one to read is found without going over them again.
void CReadAhead::Erase(size_t count) {
    m_queue.erase(m_queue.begin(), m_queue.begin() + count);
    m_queued -= std::min(m_queued, count);
}

void CReadAhead::Insert(size_t at, const std::vector<std::shared_ptr<Item>>& items) {
    m_queue.insert(m_queue.begin() + at, items.begin(), items.end());
    if (at <= m_queued)
        m_queued = at;
}

void CReadAhead::Trim() {
    while (m_queue.size() > kMaxQueued) {
        Drop(*m_queue.back());
        m_queue.pop_back();
    }
    m_queued = std::min(m_queued, m_queue.size());
}

void CReadAhead::Plan(const CStringList& directories, bool wantLength, bool wantTime) {
    // Resting, it keeps no plans: the walk reads what comes next itself.
    if (!m_active.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rootFd < 0)
        return;
    // The guesses at the front of the queue lie below the directory the walk has just read, in
    // the file system's order: the walk plans them in that order unless it sorts, so each is
    // looked for where the last one ended first.
    size_t guesses = 0;
    while (guesses < m_queue.size() && m_queue[guesses]->guessed) guesses++;
    std::unordered_map<std::string_view, size_t> guessed;
    std::vector<bool> kept(guesses, false);
    std::vector<std::shared_ptr<Item>> front;
    size_t expected = 0;
    for (size_t k = 0; k < directories.GetCount(); k++) {
        const std::string_view full = directories.GetAt(k);
        if (!IsBelow(full, m_rootPath))
            continue;
        const std::string_view path = full.substr(m_rootPath.size());
        if (TooLong(path.size()))
            continue;
        size_t at = expected;
        if (at >= guesses || kept[at] || m_queue[at]->path != path) {
            if (guessed.empty())
                for (size_t g = 0; g < guesses; g++) guessed.emplace(m_queue[g]->path, g);
            auto found = guessed.find(path);
            at = found == guessed.end() || kept[found->second] ? guesses : found->second;
        }
        if (at == guesses) {
            auto item = std::make_shared<Item>();
            item->path.assign(path);
            item->wantLength = wantLength;
            item->wantTime = wantTime;
            front.push_back(std::move(item));
            continue;
        }
        // The guess, and the guesses below it, which follow it.
        m_queue[at]->guessed = false;
        m_guessed--;
        do {
            kept[at] = true;
            front.push_back(m_queue[at]);
        } while (++at < guesses && IsBelow(m_queue[at]->path, path));
        expected = at;
    }
    for (size_t k = 0; k < guesses; k++)
        if (!kept[k])
            Drop(*m_queue[k]);
    // What is left behind the guesses keeps its place before m_queued; in front, the first
    // item that waits to be read is looked for among the new ones.
    size_t queued = front.size() + (m_queued > guesses ? m_queued - guesses : 0);
    for (size_t k = 0; k < front.size(); k++)
        if (front[k]->state == Item::kQueued) {
            queued = k;
            break;
        }
    Erase(guesses);
    Insert(0, front);
    m_queued = queued;
    Trim();
    // Threads are started only once there is something for them to read from a device.
    if (m_active && !front.empty())
        StartThreads();
}

void CReadAhead::Notify(size_t items) {
    for (size_t k = 0; k < items && k < m_threads.size(); k++) m_work.notify_one();
}

// Where an item is: most often just before the first one waiting to be read, since the threads
// take the items in their order.
size_t CReadAhead::Find(const Item& item) const {
    for (size_t k = std::min(m_queued, m_queue.size()); k-- > 0;)
        if (m_queue[k].get() == &item)
            return k;
    for (size_t k = m_queued; k < m_queue.size(); k++)
        if (m_queue[k].get() == &item)
            return k;
    return m_queue.size();
}

// Queues the subdirectories of a directory just read right after it, as the walk would enter
// them if it lists them in the file system's order. They are opened from parent, the directory.
void CReadAhead::Guess(const Item& item, const CDirectoryChunk& chunk,
                       const std::shared_ptr<Parent>& parent) {
    const size_t at = Find(item);
    if (at == m_queue.size())
        return;
    std::vector<std::shared_ptr<Item>> guesses;
    for (const CEntryFacts& facts : chunk.entries) {
        if (m_guessed + guesses.size() >= kMaxGuessed)
            break;
        const std::string_view name(facts.name);
        if (!facts.isDirectory || facts.isLink || facts.IsDots() ||
            TooLong(item.path.size() + name.size() + 1))
            continue;
        auto guess = std::make_shared<Item>();
        guess->path.reserve(item.path.size() + name.size() + 1);
        guess->path.append(item.path).append(name).push_back('/');
        guess->parent = parent;
        guess->wantLength = item.wantLength;
        guess->wantTime = item.wantTime;
        guess->guessed = true;
        guesses.push_back(std::move(guess));
    }
    m_guessed += guesses.size();
    Insert(at + 1, guesses);
    Trim();
    Notify(guesses.size());
}

std::unique_ptr<CDirectoryChunk> CReadAhead::Take(std::string_view directory) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_rootFd < 0 || !IsBelow(directory, m_rootPath))
        return nullptr;
    const std::string_view path = directory.substr(m_rootPath.size());
    size_t found = 0;
    while (found < m_queue.size() && m_queue[found]->path != path) found++;
    if (found == m_queue.size())
        return nullptr;
    // What was planned before it and is still here, the walk has passed by.
    for (size_t k = 0; k < found; k++) Drop(*m_queue[k]);
    Erase(found);
    std::shared_ptr<Item> item = m_queue.front();
    m_waiting++;
    m_awaited = item.get();
    m_done.wait(lock, [&] { return item->state != Item::kReading; });
    m_awaited = nullptr;
    m_waiting--;
    if (item->chunk)
        m_bytes -= item->chunk->Bytes();
    std::unique_ptr<CDirectoryChunk> chunk = std::move(item->chunk);
    Drop(*item);
    Erase(1);
    lock.unlock();
    m_work.notify_one();
    return chunk;
}

// Takes an item out of the reckoning; a thread that is reading it throws its chunk away.
void CReadAhead::Drop(Item& item) {
    if (item.guessed)
        m_guessed--;
    item.guessed = false;
    if (item.state != Item::kQueued)
        m_ahead--;
    if (item.chunk)
        m_bytes -= item.chunk->Bytes();
    item.chunk.reset();
    item.dropped = true;
}

// The first planned directory nobody reads yet, if there is room for it. When the bytes run
// out, a chunk the walk needs later gives way; when the count does, the threads wait, since
// giving way there would only have the same directories read twice.
std::shared_ptr<CReadAhead::Item> CReadAhead::NextToRead() {
    if (!m_active || m_ahead >= kMaxAhead)
        return nullptr;
    while (m_queued < m_queue.size() && m_queue[m_queued]->state != Item::kQueued) m_queued++;
    if (m_queued == m_queue.size())
        return nullptr;
    while (m_bytes >= kBudgetBytes)
        if (!EvictBehind(m_queued))
            return nullptr;
    return m_queue[m_queued];
}

// Gives back the chunk that the walk needs last, provided it lies behind position.
bool CReadAhead::EvictBehind(size_t position) {
    for (size_t k = m_queue.size(); k-- > position + 1;) {
        Item& item = *m_queue[k];
        if (item.state != Item::kReady)
            continue;
        if (item.chunk)
            m_bytes -= item.chunk->Bytes();
        item.chunk.reset();
        item.state = Item::kQueued;
        m_ahead--;
        return true;
    }
    return false;
}

void CReadAhead::Finished(Item& item, std::unique_ptr<CDirectoryChunk> chunk,
                          const std::shared_ptr<Parent>& parent) {
    if (!item.dropped) {
        item.state = Item::kReady;
        if (chunk)
            m_bytes += chunk->Bytes();
        item.chunk = std::move(chunk);
        // Last: making room for the guesses may drop the item itself.
        if (item.chunk)
            Guess(item, *item.chunk, parent);
    }
    if (m_waiting != 0 && &item == m_awaited)
        m_done.notify_all();
}

// Opens a planned directory: a guess by its name in the directory it was found in, which was
// opened below the root, the others by their path below the root; never through a link.
int CReadAhead::Open(int rootFd, const Item& item, const Parent* parent) {
    if (parent)
        return openat(parent->fd, LastName(item.path).c_str(), kOpenDirectory);
    return OpenBeneath(rootFd, item.path);
}

void CReadAhead::Work() {
    std::vector<char> buffer(kBufferSize);
    std::vector<size_t> offsets;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        std::shared_ptr<Item> item;
        m_work.wait(lock, [&] { return m_quit || (item = NextToRead()) != nullptr; });
        if (m_quit)
            return;
        item->state = Item::kReading;
        m_ahead++;
        m_reading++;
        const int rootFd = m_rootFd;
        std::shared_ptr<Parent> parent = std::move(item->parent);
        const bool watched = m_reads++ % kWatchEvery == 0;
        lock.unlock();
        const Waits before = watched ? Waits::Now() : Waits();
        const int fd = Open(rootFd, *item, parent.get());
        parent.reset();
        std::unique_ptr<CDirectoryChunk> chunk;
        std::shared_ptr<Parent> kept;
        if (fd >= 0)
            chunk = ReadDirectory(fd, item->wantLength, item->wantTime, buffer, offsets);
        const bool cached = watched && !Waits::Now().Since(before);
        if (chunk && m_parents < m_maxParents && HasSubdirectories(*chunk)) {
            m_parents++;
            kept = std::make_shared<Parent>();
            kept->fd = fd;
            kept->owner = this;
        } else if (fd >= 0) {
            close(fd);
        }
        lock.lock();
        if (watched)
            m_cachedReads = cached ? m_cachedReads + 1 : 0;
        if (m_cachedReads >= kCachedReads && !g_eager.load())
            m_active = false;
        Finished(*item, std::move(chunk), kept);
        // Closing the directory, when no guess took it, is no business of the lock; but it is
        // closed before the thread counts as done, so that a walk that ends leaves nothing open.
        if (kept.use_count() == 1) {
            lock.unlock();
            kept.reset();
            lock.lock();
        }
        kept.reset();
        m_reading--;
        if (m_waiting != 0 && m_reading == 0)
            m_done.notify_all();
    }
}
