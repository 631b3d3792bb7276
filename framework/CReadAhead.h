#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "CDescriptorBudget.h"
#include "CReadAheadHost.h"
#include "CReadAheadQueue.h"
#include "CStringList.h"

// Reads the folders that the walk has planned, ahead of it and in its order, on threads of its
// own: on a disk, a DVD or a network share that has not been read yet every folder and every
// name looked up waits for the device, and these waits overlap only when several requests are
// out at once. The walk takes each folder from here when it opens it, already read when the
// threads were quick enough; one they have not started yet it reads itself, so a walk over a
// cached tree never waits for them. What to read next, what is kept ahead and what gives way is
// CReadAheadQueue's business; the host reads a folder (CReadAheadHost); this is the threads
// around them, the same on every host: one mutex over the queue and what follows here.
//
// On a tree in the cache threads only add work. So the read-ahead starts only once the walk has
// had to wait for the device while it read a folder itself, and rests again as soon as the
// threads have read a run of folders without waiting. Resting costs the walk a look at its
// waits around one folder in many: no thread, no plan kept.
//
// Most folders have few subfolders, so the plans alone keep only a few threads busy: the
// threads also guess, queueing the subfolders of a folder they have read right after it.
//
// Where every request waits for a server, what counts is how many are out at once. So the
// threads read in the number that keeps the cores busy by how long their readings wait for each
// moment of processor time they use (8 on a local disk, up to 64 through a share); where more
// than the first 8 read, a folder's names are read by one thread and the lookups of its entries
// handed out in small batches that any thread, and the walk, may take.
//
// Where nothing is cached, the walk's check that a folder read ahead is still what was read
// costs it a round trip or three for every folder, one after the other. So when it takes one
// that was not confirmed lately, the threads confirm the ready ones right behind it at once: the
// walk trusts such a confirmation while it has taken no more than a few dozen folders since.
// A folder changed before the walk came near it is seen as it is, as without reading ahead; one
// changed while the walk is within those few dozen folders of it may be seen as it was just
// before, as any folder changed just after the walk has read it is, with or without threads.
//
// Every wait of the walk ends: while it waits for a folder it takes batches of lookups itself,
// so none is left behind by a thread that went to rest, and it asks the host's cancel several
// times a second, so that a folder stuck on a stalled share does not keep the user waiting.
// A thread that cannot be started leaves the walk reading alone, as resting does. Descriptors
// come from one budget with the walk's, sized from the process's limit.
class CReadAhead : public std::enable_shared_from_this<CReadAhead> {
public:
    // Where a reader calls Settings::reader.
    enum class Point { kNamesRead, kDone };
    struct Settings {
        // The user wants the job stopped: the walk's waits end.
        std::function<bool()> cancelled;
        // For tests, which list small trees they have just built, cached, and must still see
        // the read-ahead at work and at fault:
        // - reads ahead from the start and never rests, and takes a tree made just before for
        //   one made long ago;
        bool eager = false;
        // - whether a watched reading waited for the device: -1 as measured, 0 never, 1 always;
        int waited = -1;
        // - called by a reader at these points of a folder, outside the lock: it may hold it;
        std::function<void(std::string_view path, Point point)> reader;
        // - the readers allowed to work, given the number the measured waits ask for;
        std::function<size_t(size_t measured)> threads;
        // - false when the next thread is to fail to start.
        std::function<bool()> threadStarts;
    };

    static std::shared_ptr<CReadAhead> Make(std::unique_ptr<CReadAheadHost> host,
                                            Settings settings);
    CReadAhead(std::unique_ptr<CReadAheadHost> host, Settings settings);
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // The budget the walk's own descriptors are counted in.
    CDescriptorBudget& Budget() { return m_budget; }
    // Sizes the budget from the process's limit: the walk does it before it opens its root.
    void SizeBudget();
    // A walk of rootPath (ending in the separator) starts: root is what readers open planned
    // folders below; none keeps the read-ahead resting for this walk.
    void Begin(std::string_view rootPath, std::shared_ptr<CReadAheadQueue::Origin> root);
    // The walk is over: drops every plan and chunk, and waits for the threads still reading
    // unless the user cancelled.
    void End();
    // Ends the threads: what the owner calls last. Threads still in a system call end when it
    // returns.
    void Stop();

    // The walk, before it reads a folder itself: whether to watch its waits there. Resting, it
    // counts the folders and watches the first and one in many after it.
    bool ChooseToWatch();
    CReadAheadHost::Sample WalkSample();
    // The walk watched its own reading from before: when it waited, the read-ahead wakes.
    void Watched(const CReadAheadHost::Sample& before);
    // Whether it reads ahead now rather than resting: only then are plans kept.
    bool Awake() const { return m_awake.load(std::memory_order_relaxed); }

    // Queues folders below the root in front of those planned before.
    void Plan(const CStringList& directories, bool wantLength, bool wantTime);
    // The chunk of a planned folder, waiting while a thread reads it; none when it was not
    // planned, not started or could not be read ahead. Plans before it are dropped. cancelled
    // tells that the wait ended because the user cancelled.
    std::unique_ptr<CReadAheadHost::Chunk> Take(std::string_view directory, bool& cancelled);
    // Looks up the entries of a folder the walk reads itself on the threads too, the walk taking
    // its share, while they read ahead. False when they rest (nothing was looked up), or when
    // the user cancelled (then lookups may still be under way in the set, which the walk gives
    // up).
    bool ShareLookups(const std::shared_ptr<CReadAheadHost::Lookups>& lookups, bool& cancelled);

private:
    struct Reading;
    struct Check {
        std::shared_ptr<CReadAheadQueue::Item> item;
        std::unique_ptr<CReadAheadHost::Chunk> chunk;
        size_t round = 0;  // folders the walk had taken when it was asked for
    };

    void Work(size_t index);
    bool CancelledWhileWaiting(std::unique_lock<std::mutex>& lock);
    bool TakeBatch(std::unique_lock<std::mutex>& lock);
    bool Fresh(const CReadAheadHost::Chunk& chunk) const;
    void ConfirmAhead();
    bool TakeCheck(std::unique_lock<std::mutex>& lock);
    std::shared_ptr<CReadAheadQueue::Item> StartFolder(std::shared_ptr<CReadAheadQueue::Origin>&);
    void ReadFolder(std::unique_lock<std::mutex>& lock, std::shared_ptr<CReadAheadQueue::Item> item,
                    std::shared_ptr<CReadAheadQueue::Origin> parent);
    void LookUp(std::unique_lock<std::mutex>& lock, std::shared_ptr<Reading> reading, size_t first,
                size_t last);
    void Guess(std::unique_lock<std::mutex>& lock, CReadAheadQueue::Item& item,
               CReadAheadHost::Chunk& chunk);
    size_t Spare() const;
    void Finish(std::unique_lock<std::mutex>& lock, Reading& reading);
    void Counted(bool waited, const CReadAheadHost::Sample& before,
                 const CReadAheadHost::Sample& after);
    void Adjust(const CReadAheadHost::Sample& before, const CReadAheadHost::Sample& after);
    size_t Allowed() const;
    bool Spreading() const;
    bool WaitedBetween(const CReadAheadHost::Sample& before, const CReadAheadHost::Sample& after);
    void Wake();
    void StartThreads(size_t count);
    void Notify(size_t items);

    const std::unique_ptr<CReadAheadHost> m_host;
    const Settings m_settings;
    CDescriptorBudget m_budget;
    std::mutex m_mutex;
    std::condition_variable m_work, m_resting, m_done;
    // Under m_mutex:
    CReadAheadQueue m_queue;
    std::vector<std::thread> m_threads;
    std::shared_ptr<CReadAheadQueue::Origin> m_root;  // none between walks
    std::deque<std::shared_ptr<Reading>> m_lookups;   // with batches to hand out, oldest first
    std::deque<Check> m_checks;                       // chunks to confirm, in the walk's order
    size_t m_taken = 0;                               // chunks the walk took in this walk
    size_t m_idle = 0;                                // threads waiting for work
    size_t m_allowed = 0;                             // threads that may work; the others rest
    size_t m_busy = 0;           // threads reading a folder or looking up a batch
    size_t m_running = 0;        // threads started and not ended
    size_t m_cachedReads = 0;    // watched readings in a row that did not wait for the device
    size_t m_readings = 0;       // folders started, for choosing which to watch
    bool m_rising = false;       // the last watched reading asked for more threads
    int64_t m_waited = 0;        // time watched readings took, lately, in microseconds
    int64_t m_worked = 0;        // processor time they used, lately
    bool m_cannotStart = false;  // a thread failed to start: no more are tried
    bool m_abandoned = false;    // the walk left threads reading when the user cancelled
    bool m_quit = false;
    // Read by the threads outside the lock:
    std::atomic<bool> m_awake{false};
    // The walk's own:
    size_t m_opened = 0;     // folders the walk read while resting, for choosing which to watch
    bool m_planned = false;  // something was planned since the walk began
};
