#include "CReadAhead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// Threads that read ahead, each with one request out at a time: they mostly wait for the device
// and rest on a cached tree, so the cores are no limit to their number. Eight read a cold local
// tree as fast as more. Where each request waits longer, for a server, more help: while all
// are busy, threads are added up to as many as keep the cores busy, within a bound.
const size_t kThreads = 8;
const size_t kMaxThreads = 64;
// Entries one thread looks up in a row where requests wait long: few, so that a folder's lookups
// are out together. Where they do not, as on a local disk, handing them out costs more than it
// saves: the thread that read the names looks them all up.
const size_t kBatch = 8;
// Watched readings in a row without waiting for the device, after which the tree is taken to be
// cached and the read-ahead rests until the walk waits again. Every system call costs, so only
// one reading in 16 is watched; resting, the walk watches its first folder and one in 64 after
// it: a device that has to be waited for is waited for on nearly every one.
const size_t kCachedReads = 4;
const size_t kWatchEvery = 16;
const size_t kWalkWatchEvery = 64;
// Chunks right behind the one the walk takes that the threads confirm at once, and how many
// folders the walk may take after a confirmation before it no longer trusts it.
const size_t kConfirmAhead = 64;
// In eager mode a reading is taken to begin this much later, so that the stamps of a tree made
// just before do not keep its chunks from use.
const int64_t kEagerAge = 3600;
// How often a waiting walk asks whether the user cancelled: a cancel ends the wait within this.
const std::chrono::milliseconds kCancelSlice(50);

// What may be kept ahead of the walk. Room for 1,024 folders ahead read a cold tree faster than
// room for 256.
CReadAheadQueue::Limits QueueLimits(size_t pathLength) {
    CReadAheadQueue::Limits limits;
    limits.ahead = 1024;
    limits.bytes = 8 * 1024 * 1024;
    limits.guessed = 2048;
    limits.queued = 4096;
    limits.pathLength = pathLength;
    return limits;
}

}  // namespace

// Entries looked up in batches: of a folder a thread has read, or of one the walk reads itself.
struct CReadAhead::Reading {
    std::shared_ptr<CReadAheadQueue::Item> item;     // none for the walk's
    std::unique_ptr<CReadAheadHost::Chunk> chunk;    // of item
    std::shared_ptr<CReadAheadHost::Lookups> walks;  // the walk's set
    CReadAheadHost::Lookups* lookups = nullptr;      // chunk or the walk's set
    size_t count = 0;
    size_t batch = 0;      // entries handed to a thread at once
    size_t handedOut = 0;  // entries handed to a thread to look up
    size_t busy = 0;       // threads looking up a batch
};

std::shared_ptr<CReadAhead> CReadAhead::Make(std::unique_ptr<CReadAheadHost> host,
                                             Settings settings) {
    return std::make_shared<CReadAhead>(std::move(host), std::move(settings));
}

CReadAhead::CReadAhead(std::unique_ptr<CReadAheadHost> host, Settings settings)
    : m_host(std::move(host)),
      m_settings(std::move(settings)),
      m_queue(QueueLimits(m_host->PathLimit())) {}

// Threads still running hold the read-ahead: it is destroyed by the last of them.
CReadAhead::~CReadAhead() {
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.detach();
}

void CReadAhead::SizeBudget() {
    m_budget.Size(m_host->DescriptorLimit());
}

void CReadAhead::Begin(std::string_view rootPath, std::shared_ptr<CReadAheadQueue::Origin> root) {
    End();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = std::move(root);
    m_queue.Begin(rootPath, m_host->Separator());
    m_awake = m_settings.eager && m_root && !(m_cannotStart && m_threads.empty());
    m_cachedReads = 0;
    m_waited = m_worked = 0;
    m_allowed = kThreads;
    m_rising = false;
    m_abandoned = false;
    m_taken = 0;
}

void CReadAhead::End() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.Clear();
    // Lookups and checks not handed out yet are not made; those under way finish, and are
    // thrown away.
    m_lookups.clear();
    std::deque<Check> checks = std::move(m_checks);
    m_checks.clear();
    std::shared_ptr<CReadAheadQueue::Origin> root = std::move(m_root);
    m_awake = false;
    // The threads still reading hold descriptors: the walk gives them all back before it is
    // over, unless the user cancelled while a share stalls.
    while (m_busy != 0 && !m_abandoned) m_abandoned = CancelledWhileWaiting(lock);
    m_opened = 0;
    m_planned = false;
    lock.unlock();
    checks.clear();
    root.reset();
}

void CReadAhead::Stop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_quit = true;
    m_work.notify_all();
    m_resting.notify_all();
    while (m_running != 0 && !m_abandoned) m_abandoned = CancelledWhileWaiting(lock);
    // Threads that are done are joined; one still in a system call is left to end on its own.
    const bool done = m_running == 0;
    std::vector<std::thread> threads = std::move(m_threads);
    m_threads.clear();
    lock.unlock();
    for (std::thread& thread : threads) {
        if (done)
            thread.join();
        else
            thread.detach();
    }
}

// The walk waits for the threads a while; true when the user cancelled meanwhile. The cancel is
// asked once the wait is over, outside the lock: the caller looks at what it waits for again
// before it waits again, so that nothing told meanwhile is missed.
bool CReadAhead::CancelledWhileWaiting(std::unique_lock<std::mutex>& lock) {
    if (m_done.wait_for(lock, kCancelSlice) == std::cv_status::no_timeout || !m_settings.cancelled)
        return false;
    lock.unlock();
    const bool cancelled = m_settings.cancelled();
    lock.lock();
    return cancelled;
}

bool CReadAhead::ChooseToWatch() {
    return !Awake() && m_opened++ % kWalkWatchEvery == 0;
}

CReadAheadHost::Sample CReadAhead::WalkSample() {
    return m_host->Measure(false, m_budget);
}

bool CReadAhead::WaitedBetween(const CReadAheadHost::Sample& before,
                               const CReadAheadHost::Sample& after) {
    if (m_settings.waited >= 0)
        return m_settings.waited != 0;
    return m_host->Waited(before, after);
}

// When the walk had to wait for the device while it read a folder itself, the read-ahead starts,
// or starts again.
void CReadAhead::Watched(const CReadAheadHost::Sample& before) {
    if (Awake() || !WaitedBetween(before, WalkSample()))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_root || (m_cannotStart && m_threads.empty()))
        return;
    m_awake = true;
    m_cachedReads = 0;
    Wake();
}

// Threads are started only once the walk has waited for the device: then at once, since the
// lookups of the folder it waited for are shared with them.
void CReadAhead::Wake() {
    StartThreads(std::max(Allowed(), kThreads));
    Notify(m_queue.Size());
}

// A thread that cannot be started leaves those there are; without any, the read-ahead rests for
// good and the walk reads alone.
void CReadAhead::StartThreads(size_t count) {
    while (m_threads.size() < count && !m_cannotStart) {
        const size_t index = m_threads.size();
        try {
            if (m_settings.threadStarts && !m_settings.threadStarts())
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            m_threads.emplace_back([self = shared_from_this(), index] { self->Work(index); });
            m_running++;
        } catch (const std::system_error&) {
            m_cannotStart = true;
            if (m_threads.empty())
                m_awake = false;
        }
    }
}

void CReadAhead::Notify(size_t items) {
    for (size_t k = 0; k < items && k < m_threads.size(); k++) m_work.notify_one();
}

size_t CReadAhead::Allowed() const {
    return m_settings.threads ? m_settings.threads(m_allowed) : m_allowed;
}

// Whether lookups are handed out in batches: where requests wait long enough that more threads
// than the first few read, and before any reading was timed (the folder whose reading made the
// walk wait is looked up first); always in eager mode, so that tests see it.
bool CReadAhead::Spreading() const {
    return m_allowed > kThreads || m_waited == 0 || m_settings.eager;
}

void CReadAhead::Plan(const CStringList& directories, bool wantLength, bool wantTime) {
    // Resting, it keeps no plans: the walk reads what comes next itself.
    if (!Awake())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_root)
        return;
    m_planned = true;
    if (m_queue.Plan(directories, wantLength, wantTime) != 0)
        Wake();
}

std::unique_ptr<CReadAheadHost::Chunk> CReadAhead::Take(std::string_view directory,
                                                        bool& cancelled) {
    cancelled = false;
    // Until the walk plans, the queue stays empty: resting, the walk does not take the lock.
    if (!m_planned)
        return nullptr;
    std::unique_ptr<CReadAheadQueue::Chunk> chunk;
    std::unique_lock<std::mutex> lock(m_mutex);
    // While a thread reads it, the walk confirms and looks up what is handed out, so that
    // nothing it waits for is left to a thread that went to rest, and asks whether the user
    // cancelled. Having helped, it asks for the folder again: leaving then would have it read
    // the folder a second time.
    if (m_root)
        while (!m_queue.Take(directory, chunk))
            if (!TakeCheck(lock) && !TakeBatch(lock) && CancelledWhileWaiting(lock)) {
                cancelled = true;
                break;
            }
    auto* taken = static_cast<CReadAheadHost::Chunk*>(chunk.get());
    if (taken) {
        taken->confirmed = Fresh(*taken);
        if (!taken->confirmed && !m_threads.empty() && !cancelled)
            ConfirmAhead();
        m_taken++;
    }
    const bool threads = !m_threads.empty();
    lock.unlock();
    // There is room for one more ahead.
    if (threads)
        m_work.notify_one();
    return std::unique_ptr<CReadAheadHost::Chunk>(
        static_cast<CReadAheadHost::Chunk*>(chunk.release()));
}

bool CReadAhead::ShareLookups(const std::shared_ptr<CReadAheadHost::Lookups>& lookups,
                              bool& cancelled) {
    cancelled = false;
    if (!Awake() || lookups->LookupCount() <= kBatch)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_threads.empty() || !m_root || !Spreading())
        return false;
    auto reading = std::make_shared<Reading>();
    reading->walks = lookups;
    reading->lookups = lookups.get();
    reading->count = lookups->LookupCount();
    reading->batch = kBatch;
    // The walk waits for these: they go first, and the walk takes its share of them.
    m_lookups.push_front(reading);
    Notify((reading->count + kBatch - 1) / kBatch - 1);
    while (reading->handedOut < reading->count || reading->busy != 0) {
        if (!m_lookups.empty() && m_lookups.front() == reading) {
            TakeBatch(lock);
            continue;
        }
        if (CancelledWhileWaiting(lock)) {
            cancelled = true;
            m_lookups.erase(std::remove(m_lookups.begin(), m_lookups.end(), reading),
                            m_lookups.end());
            return false;
        }
    }
    return true;
}

// Takes the next batch of lookups, of the oldest reading that has one, and makes them. Called
// and returning with the lock held; false when there was none.
bool CReadAhead::TakeBatch(std::unique_lock<std::mutex>& lock) {
    if (m_lookups.empty())
        return false;
    std::shared_ptr<Reading> reading = m_lookups.front();
    const size_t first = reading->handedOut;
    const size_t last = std::min(first + reading->batch, reading->count);
    reading->handedOut = last;
    reading->busy++;
    if (last == reading->count)
        m_lookups.pop_front();
    LookUp(lock, std::move(reading), first, last);
    return true;
}

bool CReadAhead::Fresh(const CReadAheadHost::Chunk& chunk) const {
    return chunk.confirmedAt != SIZE_MAX && m_taken - chunk.confirmedAt <= kConfirmAhead;
}

// The walk took a chunk that was not confirmed lately (it checks that one itself): those right
// behind it that can be are confirmed now, on the threads, before it gets to them.
void CReadAhead::ConfirmAhead() {
    auto taken = m_queue.Recheck(kConfirmAhead, [this](const CReadAheadQueue::Chunk& queued) {
        const auto& chunk = static_cast<const CReadAheadHost::Chunk&>(queued);
        return chunk.openedIn && !Fresh(chunk);
    });
    for (auto& [item, chunk] : taken)
        m_checks.push_back(Check{std::move(item),
                                 std::unique_ptr<CReadAheadHost::Chunk>(
                                     static_cast<CReadAheadHost::Chunk*>(chunk.release())),
                                 m_taken});
    Notify(taken.size());
}

// Confirms the next chunk to be checked and gives it back to the queue; one that no longer
// describes its folder is given up, and the walk reads the folder itself. Called and returning
// with the lock held; false when there was none.
bool CReadAhead::TakeCheck(std::unique_lock<std::mutex>& lock) {
    if (m_checks.empty())
        return false;
    Check check = std::move(m_checks.front());
    m_checks.pop_front();
    lock.unlock();
    const bool still = check.chunk->Confirm();
    if (still)
        check.chunk->confirmedAt = check.round;
    else
        check.chunk.reset();
    lock.lock();
    if (m_queue.Finish(*check.item, std::move(check.chunk), {}, nullptr).awaited)
        m_done.notify_all();
    return true;
}

std::shared_ptr<CReadAheadQueue::Item> CReadAhead::StartFolder(
    std::shared_ptr<CReadAheadQueue::Origin>& parent) {
    if (!m_awake.load(std::memory_order_relaxed) || !m_root || !m_budget.Take())
        return nullptr;
    std::shared_ptr<CReadAheadQueue::Item> item = m_queue.Start(parent);
    if (!item)
        m_budget.Give();
    return item;
}

void CReadAhead::Work(size_t index) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (index >= Allowed()) {
            // A wake-up that found this thread past the count goes to one that works.
            m_work.notify_one();
            m_resting.wait(lock, [&] { return m_quit || index < Allowed(); });
            continue;
        }
        // Lookups of folders read come before new folders: the walk needs them first.
        m_busy++;
        std::shared_ptr<CReadAheadQueue::Origin> parent;
        std::shared_ptr<CReadAheadQueue::Item> item;
        bool worked = TakeCheck(lock) || TakeBatch(lock);
        if (!worked && (item = StartFolder(parent))) {
            ReadFolder(lock, std::move(item), std::move(parent));
            worked = true;
        }
        m_busy--;
        if (m_busy == 0)
            m_done.notify_all();
        if (!worked) {
            m_idle++;
            m_work.wait(lock);
            m_idle--;
        }
    }
    m_running--;
    m_done.notify_all();
}

// Opens and reads a planned folder, then looks up the first batch of its entries and hands out
// the others. Called and returning with the lock held.
void CReadAhead::ReadFolder(std::unique_lock<std::mutex>& lock,
                            std::shared_ptr<CReadAheadQueue::Item> item,
                            std::shared_ptr<CReadAheadQueue::Origin> parent) {
    // While the measured waits keep asking for more threads, every reading is watched, so that
    // a share gets its threads within a few round trips rather than a few dozen.
    const bool watched = m_readings++ % (m_rising ? 1 : kWatchEvery) == 0;
    std::shared_ptr<CReadAheadQueue::Origin> root = m_root;
    lock.unlock();
    const CReadAheadHost::Sample before =
        watched ? m_host->Measure(true, m_budget) : CReadAheadHost::Sample();
    std::unique_ptr<CReadAheadHost::Chunk> chunk =
        m_host->Read(*root, parent.get(), *item, m_settings.eager ? kEagerAge : 0, m_budget);
    const CReadAheadHost::Sample after =
        watched ? m_host->Measure(true, m_budget) : CReadAheadHost::Sample();
    // A guess is confirmed in its parent later, where the host can; else letting go of the
    // parent, when this was its last guess, closes it: no business of the lock.
    if (chunk && chunk->Confirmable())
        chunk->openedIn = std::move(parent);
    parent.reset();
    root.reset();
    if (m_settings.reader)
        m_settings.reader(item->Path(), Point::kNamesRead);
    lock.lock();
    if (watched)
        Counted(WaitedBetween(before, after), before, after);
    if (chunk)
        Guess(lock, *item, *chunk);
    auto reading = std::make_shared<Reading>();
    reading->item = std::move(item);
    reading->chunk = std::move(chunk);
    if (!reading->chunk) {
        Finish(lock, *reading);
        return;
    }
    reading->lookups = reading->chunk.get();
    reading->count = reading->chunk->LookupCount();
    reading->batch = Spreading() ? kBatch : reading->count;
    reading->handedOut = std::min(reading->batch, reading->count);
    reading->busy = 1;
    if (reading->handedOut < reading->count) {
        m_lookups.push_back(reading);
        Notify((reading->count - reading->handedOut + kBatch - 1) / kBatch);
    }
    const size_t end = reading->handedOut;
    LookUp(lock, std::move(reading), 0, end);
}

// A watched reading: a run of them that did not wait lets the read-ahead rest; one that waited
// sets how many threads read.
void CReadAhead::Counted(bool waited, const CReadAheadHost::Sample& before,
                         const CReadAheadHost::Sample& after) {
    m_cachedReads = waited ? 0 : m_cachedReads + 1;
    m_rising = m_rising && waited;
    if (m_cachedReads >= kCachedReads && !m_settings.eager)
        m_awake = false;
    if (waited)
        Adjust(before, after);
}

// A reading that waited for the device, from before to after: as many threads read as keep the
// cores busy, each core as many as the readings lately took time, not counting waits for a
// processor, for each moment of processor time they used (a local disk that answers quickly
// keeps the first few, a share that answers each request after a round trip gets many), within
// the bounds, at most twice as many as before at a time. Those past that number rest; more are
// started only while none is idle.
void CReadAhead::Adjust(const CReadAheadHost::Sample& before, const CReadAheadHost::Sample& after) {
    m_waited = m_waited * 7 / 8 + (after.moment - before.moment) - (after.queued - before.queued);
    m_worked = m_worked * 7 / 8 + (after.run - before.run);
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int64_t keepBusy = cores * m_waited / std::max<int64_t>(m_worked, 1);
    const size_t allowed = static_cast<size_t>(
        std::clamp<int64_t>(keepBusy, static_cast<int64_t>(kThreads),
                            static_cast<int64_t>(std::min(kMaxThreads, 2 * m_allowed))));
    m_rising = allowed > m_allowed;
    if (m_rising)
        m_resting.notify_all();
    m_allowed = allowed;
    if (m_idle == 0)
        StartThreads(Allowed());
}

// Looks up entries first to last of a reading; whoever makes the last lookups of a folder read
// ahead finishes it, of the walk's tells the walk. Called and returning with the lock held.
void CReadAhead::LookUp(std::unique_lock<std::mutex>& lock, std::shared_ptr<Reading> reading,
                        size_t first, size_t last) {
    lock.unlock();
    reading->lookups->LookUp(first, last);
    lock.lock();
    reading->busy--;
    if (reading->busy == 0 && reading->handedOut == reading->count) {
        if (reading->item)
            Finish(lock, *reading);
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

// The names of a folder are read: its subfolders are queued as guesses right away, before their
// facts are looked up, with a second descriptor of it for opening them. Called, before any
// lookup of the chunk is handed out, and returning with the lock held.
void CReadAhead::Guess(std::unique_lock<std::mutex>& lock, CReadAheadQueue::Item& item,
                       CReadAheadHost::Chunk& chunk) {
    std::vector<std::string_view> subfolders;
    chunk.Subfolders(subfolders);
    std::shared_ptr<CReadAheadQueue::Origin> parent;
    if (!subfolders.empty() && m_budget.Take(Spare()))
        parent = chunk.ShareAsParent(m_budget);
    Notify(m_queue.Found(item, subfolders, parent));
    // Closing a descriptor nobody keeps is no business of the lock.
    if (parent.use_count() == 1) {
        lock.unlock();
        parent.reset();
        lock.lock();
    }
}

// Descriptors kept for the folders being read and the guesses opened in them.
size_t CReadAhead::Spare() const {
    return std::min(kMaxThreads, m_budget.ReadersShare() / 2);
}

// A reading is over: its chunk goes to the queue, to be taken by the walk with the folder's
// descriptor while the budget leaves room for the folders being read. Called and returning with
// the lock held.
void CReadAhead::Finish(std::unique_lock<std::mutex>& lock, Reading& reading) {
    std::unique_ptr<CReadAheadHost::Chunk> chunk = std::move(reading.chunk);
    std::shared_ptr<CReadAheadQueue::Item> item = std::move(reading.item);
    if (chunk && chunk->HoldsDescriptor() && m_budget.Taken() + Spare() > m_budget.ReadersShare())
        chunk->CloseDescriptor();
    const CReadAheadQueue::Finished finished = m_queue.Finish(*item, std::move(chunk), {}, nullptr);
    if (finished.awaited)
        m_done.notify_all();
    Notify(finished.guesses);
    if (m_settings.reader) {
        lock.unlock();
        m_settings.reader(item->Path(), Point::kDone);
        lock.lock();
    }
}
