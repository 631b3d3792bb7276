#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "CEnumerationProgress.h"
#include "CString.h"

// What the thread that writes a listing shares with the window that watches it: how far the walk
// has come, and whether the user wants it stopped. The walk writes, the window reads; the numbers
// are atomics, the folder's text is guarded by a lock.
class CListingProgress : public CEnumerationProgress {
public:
    CListingProgress();
    CListingProgress(const CListingProgress&) = delete;
    CListingProgress& operator=(const CListingProgress&) = delete;

    // The walk: it reads folder now; the first folder starts the clock.
    void EnterFolder(const CString& folder) override;
    // The walk: entries read so far, "." and ".." not counted.
    void SetEntries(uint64_t count) override { m_nEntries.store(count, std::memory_order_relaxed); }

    // The window.
    uint64_t Entries() const { return m_nEntries.load(std::memory_order_relaxed); }
    CString Folder() const;
    // Milliseconds since the walk read its first folder; 0 before.
    uint64_t Elapsed() const;

    // Either side: asks the walk to stop; it stays asked.
    void Cancel() { m_bCancel.store(true, std::memory_order_relaxed); }
    bool CancelRequested() const { return m_bCancel.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_nEntries{0};
    std::atomic<uint64_t> m_nStartTick{0};
    std::atomic<bool> m_bCancel{false};
    mutable SRWLOCK m_lock;
    CString m_strFolder;
};
