/*
 * Fills in the type, length and time of directory entries with fstatat relative to the directory's
 * descriptor, one entry at a time in LookUp. Fill hands the second half of a large batch to one
 * worker thread, started when first needed, looks up the first half itself, and then waits until
 * the worker's count of finished jobs matches the count posted.
 */
#include "CStatBatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Below this many entries a second thread costs more than it saves.
const size_t kShareFrom = 64;

}  // namespace

void CStatBatch::LookUp(int fd, CEntryFacts& entry, bool wantLength, bool wantTime) {
    const unsigned char type = entry.type;
    entry.isDirectory = type == DT_DIR;
    entry.isLink = type == DT_LNK;
    // "." and ".." keep a zero length and an unknown time.
    if (entry.isDirectory && entry.IsDots())
        return;
    // A type given by getdents is used as it is, so a listing without lengths or times needs no
    // lookup; DT_UNKNOWN always costs one.
    bool needStat = type == DT_UNKNOWN || wantTime || (wantLength && !entry.isDirectory);
    struct stat st;
    bool known = needStat && fstatat(fd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    // Only what was asked for is missing: a type alone that could not be had makes a file line.
    const bool wanted = wantTime || (wantLength && !entry.isDirectory);
    // errno is read right after the failed fstatat; when only the type was needed, the failure is
    // dropped.
    entry.error = needStat && !known && wanted ? errno : 0;
    if (known && type == DT_UNKNOWN) {
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isLink = S_ISLNK(st.st_mode);
    }
    // A link is a directory line when it leads to a directory, else a file line; its own
    // length and time are shown either way.
    if (entry.isLink) {
        struct stat target;
        // Follows the link: a broken one, or one leading to a file, leaves isDirectory false.
        entry.isDirectory = fstatat(fd, entry.name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    if (known) {
        entry.length = static_cast<uint64_t>(st.st_size);
        entry.lastWrite = static_cast<int64_t>(st.st_mtim.tv_sec);
    }
}

CStatBatch::~CStatBatch() {
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_posted.notify_one();
    m_worker.join();
}

void CStatBatch::FillRange(const Job& job) {
    for (size_t i = 0; i < job.count; i++)
        LookUp(job.fd, job.first[i], job.wantLength, job.wantTime);
}

void CStatBatch::Fill(int directoryFd, std::vector<CEntryFacts>& entries, bool wantLength,
                      bool wantTime) {
    Job all{directoryFd, entries.data(), entries.size(), wantLength, wantTime};
    bool lookups = wantLength || wantTime;
    // For example 63 entries with lengths wanted are all looked up on this thread.
    if (!lookups || entries.size() < kShareFrom || std::thread::hardware_concurrency() < 2) {
        FillRange(all);
        return;
    }
    if (!m_worker.joinable())
        StartWorker();
    // With 101 entries the worker takes entries 50 to 100 and this thread takes 0 to 49.
    const size_t half = entries.size() / 2;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job =
            Job{directoryFd, entries.data() + half, entries.size() - half, wantLength, wantTime};
        m_jobsPosted++;
    }
    m_posted.notify_one();
    FillRange(Job{directoryFd, entries.data(), half, wantLength, wantTime});
    std::unique_lock<std::mutex> lock(m_mutex);
    // Fill returns only once the worker is done with the entries, so m_job never holds more than
    // one posted job.
    m_finished.wait(lock, [this] { return m_jobsDone == m_jobsPosted; });
}

void CStatBatch::StartWorker() {
    m_worker = std::thread([this] { Work(); });
}

void CStatBatch::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return m_quit || m_jobsDone != m_jobsPosted; });
        if (m_quit)
            return;
        // Copied so that the lookups run without the lock held.
        Job job = m_job;
        lock.unlock();
        FillRange(job);
        lock.lock();
        m_jobsDone++;
        m_finished.notify_one();
    }
}
