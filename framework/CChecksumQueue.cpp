#include "CChecksumQueue.h"

#include <algorithm>

#include "CFileHasher.h"

CChecksumQueue::CChecksumQueue(size_t threads) : m_nThreads(threads) {
    if (m_nThreads == 0)
        m_nThreads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

CChecksumQueue::~CChecksumQueue() {
    Finish();
}

void CChecksumQueue::StopWhen(std::function<bool()> stop) {
    Finish();
    m_stop = std::move(stop);
}

void CChecksumQueue::Add(const CString& path) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.emplace_back();
        m_jobs.back().path = path;
        m_nAdded++;
    }
    if (m_threads.empty()) {
        m_bStopping = false;
        for (size_t i = 0; i < m_nThreads; i++) m_threads.emplace_back([this] { Work(); });
    }
    m_workReady.notify_one();
}

CFileChecksum CChecksumQueue::Take(CString& reason) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobDone.wait(lock, [this] { return m_jobs.front().done; });
    Job& job = m_jobs.front();
    const CFileChecksum checksum = job.checksum;
    reason = job.reason;
    m_jobs.pop_front();
    m_nTaken++;
    lock.unlock();
    // Room for one more file ahead.
    m_workReady.notify_one();
    return checksum;
}

void CChecksumQueue::Finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_workReady.notify_all();
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
    m_jobs.clear();
    m_nTaken = m_nStarted = m_nAdded = 0;
}

// A thread starts the next file in order when it is not too far ahead of the walk. A job stays
// in its place until it is taken, and it is taken only once it is done.
void CChecksumQueue::Work() {
    CFileHasher hasher;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workReady.wait(lock, [this] {
            return m_bStopping || (m_nStarted < m_nAdded && m_nStarted - m_nTaken < kAhead);
        });
        if (m_bStopping)
            return;
        // Jobs in front of this one may be taken meanwhile: it is found again by its number.
        const uint64_t number = m_nStarted++;
        const CString path = m_jobs[static_cast<size_t>(number - m_nTaken)].path;
        lock.unlock();
        CString reason;
        const CFileChecksum checksum = hasher.Hash(path, reason, m_stop);
        lock.lock();
        Job& job = m_jobs[static_cast<size_t>(number - m_nTaken)];
        job.checksum = checksum;
        job.reason = reason;
        job.done = true;
        if (number == m_nTaken)
            m_jobDone.notify_one();
    }
}
