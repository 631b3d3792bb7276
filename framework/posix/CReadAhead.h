#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CDirectoryChunk.h"
#include "CStringList.h"

// Reads the directories that the walk has planned, ahead of it and in its order, on a few
// threads of its own: on a disk, a DVD or a network share that has not been read yet every
// directory and every name looked up waits for the device, and these waits overlap only when
// several requests are out at once. The walk takes each directory from here when it opens it,
// already read when the threads were quick enough; one they have not started yet it reads
// itself, so a walk over a cached tree never waits for them. What is kept ahead is bounded in
// bytes and in directories: when it is full, the chunk read furthest ahead gives way to one the
// walk needs sooner. The plans kept are bounded too.
//
// On a tree that is in the cache already, threads only add work: a walk that lists names alone
// took twice as long with them. So the read-ahead starts only once the walk has had to wait while
// it opened or read a directory itself (its thread read blocks from a device, or went to sleep
// in the kernel, as it does waiting for a network file system), and rests again as soon as the
// threads have read a run of directories without waiting.
//
// A walk over a tree finds out which directories come next only as it reads them, and most
// directories have few subdirectories: the plans alone keep only a few threads busy. So the
// threads also guess: the subdirectories of a directory they have read are queued right after
// it, in the file system's order, to be read as well. When the walk then plans that directory's
// subdirectories, the guesses it planned take their places in the plan, with what was found
// below them, and the others are dropped.
//
// Threads rather than io_uring: io_uring cannot read a directory, and the lookups it can do it
// hands to the kernel's own worker threads; measured on the same cold tree, a walk passing each
// directory's lookups to it at once took longer and more processor time than one making the
// calls itself: 1.95 s with 1.91 s of processor time against 1.86 s with 1.63 s, and 2.2 to
// 2.8 s with the workers limited to 2 or 4.
class CReadAhead {
public:
    CReadAhead() = default;
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // A walk of rootPath (ending in "/") starts; rootFd, a descriptor of it, now belongs to the
    // read-ahead. Planned directories are opened below it, never through a symbolic link. The
    // threads keep at most descriptors directories open for the subdirectories they guess.
    void Begin(int rootFd, std::string_view rootPath, size_t descriptors);
    // What the calling thread has waited for so far.
    struct Waits {
        long blocks = 0;  // read from a device
        long sleeps = 0;  // times it gave up the processor
        static Waits Now();
        bool Since(const Waits& before) const;
    };
    // Whether the walk need not watch its waits: the read-ahead is at work.
    bool Active() const { return m_active.load(std::memory_order_relaxed); }
    // Called by the walk after it opened or read a directory itself.
    void Watch(const Waits& before);
    // Queues directories below the root in front of those planned before.
    void Plan(const CStringList& directories, bool wantLength, bool wantTime);
    // The chunk of a planned directory, waiting while a thread reads it; none when it was not
    // planned, not started or could not be read ahead. Plans before it are dropped.
    std::unique_ptr<CDirectoryChunk> Take(std::string_view directory);
    // The walk is over: drops every plan and chunk and lets go of the root.
    void End();
    // Whether path lies below ancestor, a directory's path ending in "/".
    static bool IsBelow(std::string_view path, std::string_view ancestor);
    // Reads ahead from the start and never rests, also on a cached tree: for tests, which list
    // small cached trees and must still see the read-ahead at work.
    static void SetEager(bool eager);

private:
    // A directory read ahead that its guessed subdirectories are opened from, by name: resolving
    // every path from the root again would cost more than the reading itself on a deep tree.
    struct Parent {
        int fd = -1;
        CReadAhead* owner = nullptr;
        ~Parent();
    };
    struct Item {
        enum State { kQueued, kReading, kReady };
        std::string path;                // below the root, ending in "/"
        std::shared_ptr<Parent> parent;  // when guessed: the directory it was found in
        bool wantLength = false, wantTime = false;
        State state = kQueued;
        bool dropped = false;
        bool guessed = false;  // found by a thread, not planned by the walk yet
        std::unique_ptr<CDirectoryChunk> chunk;
    };

    void Work();
    std::shared_ptr<Item> NextToRead();
    bool EvictBehind(size_t position);
    void Drop(Item& item);
    void Finished(Item& item, std::unique_ptr<CDirectoryChunk> chunk,
                  const std::shared_ptr<Parent>& parent);
    void Guess(const Item& item, const CDirectoryChunk& chunk,
               const std::shared_ptr<Parent>& parent);
    static int Open(int rootFd, const Item& item, const Parent* parent);
    size_t Find(const Item& item) const;
    void Erase(size_t count);
    void Insert(size_t at, const std::vector<std::shared_ptr<Item>>& items);
    void Notify(size_t items);
    void StartThreads();
    void Trim();

    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::vector<std::thread> m_threads;
    std::deque<std::shared_ptr<Item>> m_queue;  // in the walk's order
    std::string m_rootPath;
    int m_rootFd = -1;
    size_t m_queued = 0;                // no item before it is waiting to be read
    const Item* m_awaited = nullptr;    // the item the walk waits for
    std::atomic<size_t> m_parents{0};   // descriptors kept for guesses
    size_t m_maxParents = 0;            // descriptors that may be kept for guesses
    size_t m_bytes = 0;                 // of the chunks ready in the queue
    size_t m_ahead = 0;                 // items of the queue being read or ready
    size_t m_reading = 0;               // threads reading, in the queue or not
    size_t m_waiting = 0;               // the walk, waiting for a thread
    size_t m_guessed = 0;               // guessed items in the queue
    std::atomic<bool> m_active{false};  // reading ahead, not resting
    size_t m_cachedReads = 0;           // reads in a row that did not wait for the device
    size_t m_reads = 0;                 // directories read ahead, for sampling
    bool m_quit = false;
};
