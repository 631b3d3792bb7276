#include "CReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Threads that read ahead. One request at a time per thread: measured cold on a tree of 10,000
// directories and 190,000 files, 4 threads took half the time of one, 8 or 16 hardly less.
const size_t kThreads = 4;
// What may be kept ahead of the walk, and the largest directory read ahead; a larger one the
// walk reads itself, in blocks.
const size_t kBudgetBytes = 8 * 1024 * 1024;
const size_t kMaxAhead = 256;
const size_t kMaxChunkBytes = 2 * 1024 * 1024;
const size_t kBufferSize = 32 * 1024;
const int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::atomic<bool> g_noOpenat2{false};
long g_stats[3];
struct Dump { ~Dump() { if (getenv("RA_STATS")) fprintf(stderr, "queued %ld reading %ld ready %ld\n", g_stats[0], g_stats[1], g_stats[2]); } } g_dump;

// Opens path (below dirFd, ending in "/") one name after the other, none of them a link.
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
    if (path.size() < PATH_MAX && !g_noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        const std::string text(path);
        const long fd = syscall(SYS_openat2, rootFd, text.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
            return static_cast<int>(fd);
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return OpenByNames(rootFd, path);
}

// The whole directory with the facts asked for; none when it cannot be read or is too large to
// be kept ahead.
std::unique_ptr<CDirectoryChunk> ReadDirectory(int rootFd, std::string_view path, bool wantLength,
                                               bool wantTime, std::vector<char>& buffer) {
    const int fd = OpenBeneath(rootFd, path);
    if (fd < 0)
        return nullptr;
    auto chunk = std::make_unique<CDirectoryChunk>();
    chunk->wantLength = wantLength;
    chunk->wantTime = wantTime;
    std::vector<size_t> offsets;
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
        for (ssize_t pos = 0; pos < n;) {
            const struct dirent64* record =
                reinterpret_cast<const dirent64*>(buffer.data() + pos);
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
    if (complete) {
        for (size_t i = 0; i < offsets.size(); i++) {
            CEntryFacts& facts = chunk->entries[i];
            facts.name = chunk->names.data() + offsets[i];
            CStatBatch::LookUp(fd, facts, wantLength, wantTime);
        }
    }
    close(fd);
    return complete ? std::move(chunk) : nullptr;
}

}  // namespace

CReadAhead::~CReadAhead() {
    End();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CReadAhead::Begin(int rootFd, std::string_view rootPath) {
    End();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rootFd = rootFd;
    m_rootPath.assign(rootPath);
}

void CReadAhead::End() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<Item>& item : m_queue) Drop(*item);
    m_queue.clear();
    // The threads still reading use the root's descriptor.
    m_waiting++;
    m_done.wait(lock, [this] { return m_reading == 0; });
    m_waiting--;
    if (m_rootFd >= 0)
        close(m_rootFd);
    m_rootFd = -1;
    m_rootPath.clear();
}

void CReadAhead::Plan(const CStringList& directories, bool wantLength, bool wantTime) {
    std::vector<std::shared_ptr<Item>> items;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_rootFd < 0)
            return;
        for (size_t k = 0; k < directories.GetCount(); k++) {
            const std::string_view path = directories.GetAt(k);
            if (path.size() <= m_rootPath.size() || path.substr(0, m_rootPath.size()) != m_rootPath)
                continue;
            auto item = std::make_shared<Item>();
            item->path.assign(path.substr(m_rootPath.size()));
            item->wantLength = wantLength;
            item->wantTime = wantTime;
            items.push_back(std::move(item));
        }
        m_queue.insert(m_queue.begin(), items.begin(), items.end());
        // Threads are started only once there is something for them to read.
        static size_t threads = getenv("RA_THREADS") ? atoi(getenv("RA_THREADS")) : kThreads;
        while (!items.empty() && m_threads.size() < threads)
            m_threads.emplace_back([this] { Work(); });
    }
    for (size_t k = 0; k < items.size() && k < m_threads.size(); k++) m_work.notify_one();
}

std::unique_ptr<CDirectoryChunk> CReadAhead::Take(std::string_view directory) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_rootFd < 0 || directory.size() <= m_rootPath.size() ||
        directory.substr(0, m_rootPath.size()) != m_rootPath)
        return nullptr;
    const std::string_view path = directory.substr(m_rootPath.size());
    size_t found = 0;
    while (found < m_queue.size() && m_queue[found]->path != path) found++;
    if (found == m_queue.size())
        return nullptr;
    // What was planned before it and is still here, the walk has passed by.
    for (size_t k = 0; k < found; k++) Drop(*m_queue[k]);
    m_queue.erase(m_queue.begin(), m_queue.begin() + found);
    std::shared_ptr<Item> item = m_queue.front();
    g_stats[item->state]++;
    m_waiting++;
    m_done.wait(lock, [&] { return item->state != Item::kReading; });
    m_waiting--;
    if (item->chunk)
        m_bytes -= item->chunk->Bytes();
    std::unique_ptr<CDirectoryChunk> chunk = std::move(item->chunk);
    Drop(*item);
    m_queue.pop_front();
    lock.unlock();
    m_work.notify_one();
    return chunk;
}

// Takes an item out of the reckoning; a thread that is reading it throws its chunk away.
void CReadAhead::Drop(Item& item) {
    if (item.state != Item::kQueued)
        m_ahead--;
    if (item.chunk)
        m_bytes -= item.chunk->Bytes();
    item.chunk.reset();
    item.dropped = true;
}

// The first planned directory nobody reads yet, if there is room for it.
std::shared_ptr<CReadAhead::Item> CReadAhead::NextToRead() {
    size_t position = 0;
    while (position < m_queue.size() && m_queue[position]->state != Item::kQueued) position++;
    if (position == m_queue.size())
        return nullptr;
    while (m_bytes >= kBudgetBytes || m_ahead >= kMaxAhead)
        if (!EvictBehind(position))
            return nullptr;
    return m_queue[position];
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

void CReadAhead::Finished(Item& item, std::unique_ptr<CDirectoryChunk> chunk) {
    m_reading--;
    if (!item.dropped) {
        item.state = Item::kReady;
        if (chunk)
            m_bytes += chunk->Bytes();
        item.chunk = std::move(chunk);
    }
}

void CReadAhead::Work() {
    std::vector<char> buffer(kBufferSize);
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
        lock.unlock();
        std::unique_ptr<CDirectoryChunk> chunk =
            ReadDirectory(rootFd, item->path, item->wantLength, item->wantTime, buffer);
        lock.lock();
        Finished(*item, std::move(chunk));
        if (m_waiting != 0)
            m_done.notify_all();
    }
}
