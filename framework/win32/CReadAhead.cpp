#include "CReadAhead.h"

#include <windows.h>

#include "CString.h"
#include "SystemPath.h"
#include "Utf16.h"

namespace {

// Threads that read ahead, each with one request out at a time: they mostly wait for the
// device and rest on a cached tree, so the cores are no limit to their number.
const size_t kThreads = 8;
// What may be kept ahead of the walk, and the largest folder read ahead; a larger one the walk
// reads itself.
CReadAheadQueue::Limits QueueLimits() {
    CReadAheadQueue::Limits limits;
    limits.ahead = 1024;
    limits.bytes = 8 * 1024 * 1024;
    limits.guessed = 2048;
    limits.queued = 4096;
    return limits;
}
const size_t kMaxChunkBytes = 2 * 1024 * 1024;
// Folders read ahead in a row without waiting for the device, after which the tree is taken to
// be cached and the read-ahead rests until the walk waits for the device again; resting, the
// walk times one folder in eight: a device that has to be waited for is waited for on nearly
// every one.
const size_t kCachedReads = 16;
const size_t kWalkWatchEvery = 8;
// In eager mode a reading is taken to begin this much later, so that the stamps of a tree made
// just before do not keep its chunks from use.
const int64_t kEagerAge = 3600LL * 10 * 1000 * 1000;

std::atomic<bool> g_eager{false};
std::atomic<int64_t> g_waitedAfter{CReadAhead::kWaitedAfter};
std::atomic<size_t> g_foldersRead{0};

int64_t Frequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1000000;
    }();
    return frequency;
}

bool Waited(int64_t began) {
    return (CReadAhead::Clock() - began) * 1000000 / Frequency() > g_waitedAfter.load();
}

// The whole folder at path (ending in "\"); none when it cannot be read in full, is too large to
// be kept ahead, or is empty without even "." and "..": the walk reads such a folder itself and
// finds out why. waited tells whether the first fetch waited for the device.
std::unique_ptr<CFolderChunk> ReadFolder(const std::string& path, bool& waited) {
    waited = false;
    const int64_t began = CFolderChunk::Now() + (g_eager.load() ? kEagerAge : 0);
    CFolderChunk::Stamps stamps;
    if (!CFolderChunk::ReadStamps(ToSystemPath(CString(path)), stamps))
        return nullptr;
    auto chunk = std::make_unique<CFolderChunk>();
    chunk->Describe(stamps, began);
    const std::wstring pattern = ToSystemPath(CString(path) + "*");
    WIN32_FIND_DATAW data;
    const int64_t fetched = CReadAhead::Clock();
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    waited = Waited(fetched);
    if (find == INVALID_HANDLE_VALUE)
        return nullptr;
    std::string name;
    bool complete = true;
    do {
        FromUtf16(data.cFileName, name);
        chunk->Add(name, CFolderChunk::FactsOf(data));
        if (chunk->Bytes() > kMaxChunkBytes) {
            complete = false;
            break;
        }
    } while (FindNextFileW(find, &data));
    if (complete && GetLastError() != ERROR_NO_MORE_FILES)
        complete = false;
    FindClose(find);
    return complete ? std::move(chunk) : nullptr;
}

// The subfolders of a folder read that would be guessed.
void Subfolders(const CFolderChunk& chunk, std::vector<std::string_view>& names) {
    names.clear();
    for (size_t k = 0; k < chunk.Count(); k++) {
        const CFolderChunk::Entry& entry = chunk.At(k);
        const std::string_view name = chunk.NameOf(entry);
        if (entry.isDirectory && !entry.isLink && name != "." && name != "..")
            names.push_back(name);
    }
}

}  // namespace

int64_t CReadAhead::Clock() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void CReadAhead::SetEager(bool eager) {
    g_eager = eager;
}

void CReadAhead::SetWaitedAfter(int64_t microseconds) {
    g_waitedAfter = microseconds;
}

size_t CReadAhead::FoldersRead() {
    return g_foldersRead.load();
}

CReadAhead::CReadAhead() : m_queue(QueueLimits()) {}

CReadAhead::~CReadAhead() {
    End();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CReadAhead::Begin(std::string_view rootPath) {
    End();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root.assign(rootPath);
    m_queue.Begin(rootPath, '\\');
    m_active = g_eager.load();
    m_cachedReads = 0;
}

bool CReadAhead::Watching() {
    return !m_active.load(std::memory_order_relaxed) && m_opened++ % kWalkWatchEvery == 0;
}

// When the walk had to wait for the device while it read a folder itself, the read-ahead
// starts, or starts again.
void CReadAhead::Watch(int64_t began) {
    if (m_active.load(std::memory_order_relaxed) || !Waited(began))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_root.empty())
        return;
    m_active = true;
    m_cachedReads = 0;
    StartThreads();
}

// Threads are started only once there is something for them to read from a device.
void CReadAhead::StartThreads() {
    if (m_queue.Size() == 0)
        return;
    while (m_threads.size() < kThreads) m_threads.emplace_back([this] { Work(); });
    Notify(m_queue.Size());
}

void CReadAhead::Notify(size_t items) {
    for (size_t k = 0; k < items && k < m_threads.size(); k++) m_work.notify_one();
}

void CReadAhead::End() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.Clear();
    // The threads still reading use the root's path.
    m_waiting++;
    m_done.wait(lock, [this] { return m_reading == 0; });
    m_waiting--;
    m_root.clear();
    m_opened = 0;
    m_planned = false;
}

void CReadAhead::Plan(const CStringList& directories) {
    // Resting, it keeps no plans: the walk reads what comes next itself.
    if (!m_active.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_root.empty())
        return;
    m_planned = true;
    if (m_queue.Plan(directories, false, false) != 0)
        StartThreads();
}

std::unique_ptr<CFolderChunk> CReadAhead::Take(std::string_view directory) {
    // Until the walk plans, the queue stays empty: resting, the walk does not take the lock.
    if (!m_planned)
        return nullptr;
    std::unique_ptr<CReadAheadQueue::Chunk> chunk;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_root.empty() && !m_queue.Take(directory, chunk)) {
        m_waiting++;
        m_done.wait(lock, [&] { return m_queue.Take(directory, chunk); });
        m_waiting--;
    }
    const bool threads = !m_threads.empty();
    lock.unlock();
    // There is room for one more ahead.
    if (threads)
        m_work.notify_one();
    return std::unique_ptr<CFolderChunk>(static_cast<CFolderChunk*>(chunk.release()));
}

void CReadAhead::Work() {
    std::vector<std::string_view> subfolders;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        std::shared_ptr<CReadAheadQueue::Item> item;
        std::shared_ptr<CReadAheadQueue::Origin> origin;
        m_work.wait(lock, [&] {
            return m_quit || (m_active && !m_root.empty() && (item = m_queue.Start(origin)));
        });
        if (m_quit)
            return;
        m_reading++;
        const std::string path = m_root + item->Path();
        lock.unlock();
        bool waited = false;
        std::unique_ptr<CFolderChunk> chunk = ReadFolder(path, waited);
        subfolders.clear();
        if (chunk)
            Subfolders(*chunk, subfolders);
        lock.lock();
        m_cachedReads = waited ? 0 : m_cachedReads + 1;
        if (m_cachedReads >= kCachedReads && !g_eager.load())
            m_active = false;
        const CReadAheadQueue::Finished finished =
            m_queue.Finish(*item, std::move(chunk), subfolders, nullptr);
        item.reset();
        g_foldersRead++;
        if (finished.awaited)
            m_done.notify_all();
        Notify(finished.guesses);
        m_reading--;
        if (m_waiting != 0 && m_reading == 0)
            m_done.notify_all();
    }
}
