#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

// The descriptors (or handles) a walk and its read-ahead may keep open, out of what the process
// may open. Some are left to the rest of the program: the standard streams, the listing, its
// temporary file, a file being checksummed. Of the others, the walk has its share for the
// directories on its way down, always, so that reading ahead can never make it fail; the
// read-ahead takes one for every directory it opens or keeps, from what the walk's share
// leaves, and when none is left it leaves the directory to the walk.
class CDescriptorBudget {
public:
    // For the rest of the program.
    static const size_t kOthers = 12;
    // Of a process that may open limit.
    explicit CDescriptorBudget(size_t limit = 1024) { Size(limit); }
    CDescriptorBudget(const CDescriptorBudget&) = delete;
    CDescriptorBudget& operator=(const CDescriptorBudget&) = delete;

    void Size(size_t limit) {
        const size_t usable = limit > kOthers ? limit - kOthers : 1;
        const size_t walk = std::clamp<size_t>(usable / 2, 1, 1024);
        m_walk = walk;
        m_readers = usable > walk ? std::min<size_t>(usable - walk, 4096) : 0;
    }
    // The directories the walk may hold at once.
    size_t WalkShare() const { return m_walk; }
    // What the readers may have open at once.
    size_t ReadersShare() const { return m_readers; }
    // One for a reader, provided at least spare are left after it: a directory kept for later
    // leaves room for the directories being read.
    bool Take(size_t spare = 0) {
        size_t taken = m_taken.load();
        while (taken + 1 + spare <= m_readers)
            if (m_taken.compare_exchange_weak(taken, taken + 1))
                return true;
        return false;
    }
    void Give() { m_taken.fetch_sub(1); }
    size_t Taken() const { return m_taken.load(); }

private:
    // Sized again for every walk, while readers of a walk cancelled may still give theirs back.
    std::atomic<size_t> m_walk{1}, m_readers{0};
    std::atomic<size_t> m_taken{0};
};
