#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "CDirectoryChunk.h"
#include "CReadAheadQueue.h"
#include "CStringList.h"

// Reads the directories that the walk has planned, ahead of it and in its order, on threads of
// its own: on a disk, a DVD or a network share that has not been read yet every
// directory and every name looked up waits for the device, and these waits overlap only when
// several requests are out at once. The walk takes each directory from here when it opens it,
// already read when the threads were quick enough; one they have not started yet it reads
// itself, so a walk over a cached tree never waits for them. What to read next, what is kept
// ahead and what gives way is CReadAheadQueue's business; this is the threads around it: one
// mutex over the queue and what follows here, the threads' reading, and when to read at all.
//
// On a tree that is in the cache already, threads only add work: a walk that lists names alone
// takes far longer with them. So the read-ahead starts only once the walk has had to wait while
// it opened or read a directory itself (its thread read blocks from a device, or went to sleep
// in the kernel, as it does waiting for a network file system), and rests again as soon as the
// threads have read a run of directories without waiting. Resting it costs the walk nothing but
// a look at its waits around one directory in several: no thread, no plan kept.
//
// A walk over a tree finds out which directories come next only as it reads them, and most
// directories have few subdirectories: the plans alone keep only a few threads busy. So the
// threads also guess: the subdirectories of a directory they have read are queued right after
// it, in the file system's order, to be read as well.
//
// Where every request waits for a server, what counts is how many are out at once. So the
// threads read in the number that keeps the cores busy by how long their readings wait for each
// moment of processor time they use (8 on a local disk, up to 64 through a share: each one costs
// the processor a little for every request); where more than the first 8 read, a directory's
// names are read by one thread and the lookups of its entries handed out in small batches that
// any thread may take before it starts another directory, the walk's own lookups too. The walk
// is handed the descriptor of each directory read with its chunk, so that it need not open the
// directory again: on a share that is a round trip per directory, one after the other.
//
// Threads rather than io_uring: io_uring cannot read a directory, and the lookups it can do it
// hands to the kernel's own worker threads; measured on a cold tree, a walk passing each
// directory's lookups to it at once took longer and more processor time than one making the
// calls itself (docs/benchmark.md has the figures).
class CReadAhead {
public:
    CReadAhead();
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // A walk of rootPath (ending in "/") starts; rootFd, a descriptor of it, now belongs to the
    // read-ahead. Planned directories are opened below it, never through a symbolic link. The
    // threads keep at most descriptors directories open, for the subdirectories they guess and
    // for the walk.
    void Begin(int rootFd, std::string_view rootPath, size_t descriptors);
    // What the calling thread has waited for so far.
    struct Waits {
        long blocks = 0;  // read from a device
        long sleeps = 0;  // times it gave up the processor
        static Waits Now();
        bool Since(const Waits& before) const;
    };
    // Called by the walk before it opens a directory: whether to watch its waits on this one.
    bool Watching();
    // Called by the walk after it opened or read a directory itself, when it was watching.
    void Watch(const Waits& before);
    // Whether it reads ahead now, rather than resting: only then are plans kept.
    bool Active() const { return m_active.load(std::memory_order_relaxed); }
    // Looks up the facts of entries of the directory fd, which the walk reads itself, on the
    // threads as well while they read ahead. False when they rest: then nothing was looked up.
    bool LookUp(int fd, std::vector<CEntryFacts>& entries, bool wantLength, bool wantTime);
    // Queues directories below the root in front of those planned before.
    void Plan(const CStringList& directories, bool wantLength, bool wantTime);
    // The chunk of a planned directory, waiting while a thread reads it; none when it was not
    // planned, not started or could not be read ahead. Plans before it are dropped. The chunk
    // may hold a descriptor of the directory it was read from.
    std::unique_ptr<CDirectoryChunk> Take(std::string_view directory);
    // The walk is over: drops every plan and chunk and lets go of the root.
    void End();
    // Reads ahead from the start and never rests, also on a cached tree, and takes a tree made
    // just before for one made long ago: for tests, which list small trees they have just built
    // and must still see the read-ahead at work.
    static void SetEager(bool eager);

private:
    // A directory read ahead that its guessed subdirectories are opened from, by name: resolving
    // every path from the root again would cost more than the reading itself on a deep tree.
    struct Parent : CReadAheadQueue::Origin {
        int fd = -1;
        CReadAhead* owner = nullptr;
        ~Parent() override;
    };

    // Entries looked up in batches: of a directory whose names a thread has read, or of one the
    // walk reads itself.
    struct Reading {
        std::shared_ptr<CReadAheadQueue::Item> item;  // none for the walk's
        std::unique_ptr<CDirectoryChunk> chunk;       // none for the walk's
        CEntryFacts* entries = nullptr;
        size_t count = 0;
        bool wantLength = false, wantTime = false;
        int fd = -1;
        bool ownsFd = false;
        size_t batch = 0;      // entries handed to a thread at once
        size_t handedOut = 0;  // entries handed to a thread to look up
        size_t busy = 0;       // threads looking up a batch
        ~Reading();
    };

    // What a thread keeps from one reading to the next, and how a reading spent its time.
    struct Scratch;
    struct Spent;

    void Work(size_t index);
    void ReadNames(std::unique_lock<std::mutex>& lock, std::shared_ptr<CReadAheadQueue::Item> item,
                   std::shared_ptr<CReadAheadQueue::Origin> origin, Scratch& scratch);
    std::shared_ptr<Reading> NextBatch(size_t& first, size_t& last);
    void LookUp(std::unique_lock<std::mutex>& lock, std::shared_ptr<Reading> reading, size_t first,
                size_t last);
    void Complete(std::unique_lock<std::mutex>& lock, Reading& reading);
    void Done(std::unique_lock<std::mutex>& lock, CReadAheadQueue::Item& item,
              std::unique_ptr<CDirectoryChunk> chunk, int fd);
    bool ReserveDescriptor();
    bool Spreading() const;
    void Notify(size_t items);
    void StartThreads();
    void StartThreads(size_t count);
    void Adjust(const Spent& before, const Spent& after);

    std::mutex m_mutex;
    std::condition_variable m_work, m_done, m_resting;
    // Under m_mutex:
    CReadAheadQueue m_queue;
    std::vector<std::thread> m_threads;
    std::deque<std::shared_ptr<Reading>> m_lookups;  // with entries to hand out, oldest first
    int m_rootFd = -1;
    size_t m_idle = 0;         // threads waiting for work
    size_t m_allowed = 0;      // threads that may read; the others rest
    size_t m_reading = 0;      // threads reading, the item in the queue or not
    size_t m_waiting = 0;      // the walk, waiting for a thread
    size_t m_cachedReads = 0;  // reads in a row that did not wait for the device
    size_t m_reads = 0;        // directories read ahead, for sampling
    int64_t m_waited = 0;      // time watched readings took, lately, in microseconds
    int64_t m_worked = 0;      // processor time they used, lately
    bool m_quit = false;
    // Read by the threads outside the lock:
    size_t m_maxDescriptors = 0;           // that may be kept for guesses and the walk
    std::atomic<size_t> m_descriptors{0};  // kept for guesses and the walk
    std::atomic<bool> m_active{false};     // reading ahead, not resting
    // The walk's own:
    size_t m_opened = 0;     // directories opened while resting, for sampling
    bool m_planned = false;  // something was planned since the walk began
};
