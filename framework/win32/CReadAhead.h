#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CFolderChunk.h"
#include "CReadAheadQueue.h"
#include "CStringList.h"

// Reads the folders that the walk has planned, ahead of it and in its order, on a few threads
// of its own: on a network share or a slow drive every folder read waits for the round trips
// of its requests, and these waits overlap only when several requests are out at once. The walk
// takes each folder from here when it opens it, already read when the threads were quick
// enough; one they have not started yet it reads itself. What to read next, what is kept ahead
// and what gives way is CReadAheadQueue's business; this is the threads around it: one mutex
// over the queue and what follows here, the threads' reading, and when to read at all.
//
// On a folder tree in the cache, threads only add work. So the read-ahead starts only once the
// walk has had to wait while it read a folder itself (its first fetch took as long as a round
// trip to a device), and rests again as soon as the threads have read a run of folders without
// waiting. Resting costs the walk a look at the clock around one folder in several: no thread,
// no plan kept.
//
// The plans alone keep only a few threads busy, since most folders have few subfolders; so the
// threads also guess: the subfolders of a folder they have read are queued right after it, in
// the file system's order, to be read as well.
class CReadAhead {
public:
    CReadAhead();
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // A walk of rootPath (ending in "\") starts.
    void Begin(std::string_view rootPath);
    // Called by the walk before it reads a folder itself: whether to time its first fetch.
    bool Watching();
    // Called by the walk after the first fetch of a folder it read itself, when it was
    // watching: began is Clock() from before the fetch.
    void Watch(int64_t began);
    // A steady clock in the units of QueryPerformanceCounter.
    static int64_t Clock();
    // Whether it reads ahead now, rather than resting: only then are plans kept.
    bool Active() const { return m_active.load(std::memory_order_relaxed); }
    // Queues folders below the root in front of those planned before.
    void Plan(const CStringList& directories);
    // The chunk of a planned folder, waiting while a thread reads it; none when it was not
    // planned, not started or could not be read ahead. Plans before it are dropped.
    std::unique_ptr<CFolderChunk> Take(std::string_view directory);
    // The walk is over: drops every plan and chunk.
    void End();
    // Reads ahead from the start and never rests, also on a cached tree, and takes a tree made
    // just before for one made long ago: for tests, which list small trees they have just built
    // and must still see the read-ahead at work.
    static void SetEager(bool eager);
    // A first fetch that took longer than this waited for the device: a share answers a request
    // in about a millisecond, a cached folder of a few hundred entries is read in far less.
    static const int64_t kWaitedAfter = 1000;  // microseconds
    // Sets that bound: for tests, which cannot make a device wait. Negative: every fetch waited.
    static void SetWaitedAfter(int64_t microseconds);
    // Folders read ahead so far by every read-ahead: for tests, which wait for the threads to
    // be done before they change a folder.
    static size_t FoldersRead();

private:
    void Work();
    void Notify(size_t items);
    void StartThreads();

    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    // Under m_mutex:
    CReadAheadQueue m_queue;
    std::vector<std::thread> m_threads;
    std::string m_root;        // empty between walks
    size_t m_reading = 0;      // threads reading, the item in the queue or not
    size_t m_waiting = 0;      // the walk, waiting for a thread
    size_t m_cachedReads = 0;  // reads in a row that did not wait for the device
    bool m_quit = false;
    std::atomic<bool> m_active{false};  // reading ahead, not resting
    // The walk's own:
    size_t m_opened = 0;     // folders read while resting, for sampling
    bool m_planned = false;  // something was planned since the walk began
};
