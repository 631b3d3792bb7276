#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "CFileChecksum.h"
#include "CString.h"

// Takes the checksums of files on a few threads, in the order the walk asks for them, and hands
// them back in that order. The walk adds a directory's files and takes their checksums while the
// threads work ahead of it; the threads run at most kAhead files ahead of what was taken, each
// with one buffer, so the memory stays bounded however large the files; the walk keeps the queue
// itself a window ahead of what it takes, so that it stays bounded however large the directories.
// A listing of files that are not here derives from it to hand back the checksums it holds.
class CChecksumQueue {
public:
    static const size_t kAhead = 64;

    // threads 0: as many as the machine has cores, at most four.
    explicit CChecksumQueue(size_t threads = 0);
    virtual ~CChecksumQueue();
    CChecksumQueue(const CChecksumQueue&) = delete;
    CChecksumQueue& operator=(const CChecksumQueue&) = delete;

    // stop is asked by the threads between the buffers of the files they read, from any thread:
    // once it says true, the file being read is given up at once (kNone), and so is every file
    // after it, so that a stop does not wait for a large file to be read to its end.
    virtual void StopWhen(std::function<bool()> stop);
    // Queues the file at path; the threads start with the first file.
    virtual void Add(const CString& path);
    // The checksum of the earliest file added and not taken yet, when it is done; reason tells
    // why a file could not be read. Only after Add.
    virtual CFileChecksum Take(CString& reason);
    // Drops what was queued and not taken, and ends the threads.
    virtual void Finish();

private:
    struct Job {
        CString path;
        bool done = false;
        CFileChecksum checksum;
        CString reason;
    };

    void Work();

    size_t m_nThreads;
    std::function<bool()> m_stop;  // set before the threads start, read by them
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_workReady;  // a file may be started, or the threads are to end
    std::condition_variable m_jobDone;
    std::deque<Job> m_jobs;   // from the next one to take on
    uint64_t m_nTaken = 0;    // files taken; the front job's number
    uint64_t m_nStarted = 0;  // files started; the next one to start
    uint64_t m_nAdded = 0;
    bool m_bStopping = false;
};
