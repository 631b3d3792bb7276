#include "CListingProgress.h"

CListingProgress::CListingProgress() : m_lock(SRWLOCK_INIT) {}

void CListingProgress::EnterFolder(const CString& folder) {
    if (m_nStartTick.load(std::memory_order_relaxed) == 0)
        m_nStartTick.store(GetTickCount64(), std::memory_order_relaxed);
    AcquireSRWLockExclusive(&m_lock);
    m_strFolder.Assign(folder.View());
    ReleaseSRWLockExclusive(&m_lock);
}

// The copy is made under the lock: the walk's next folder may replace the text meanwhile.
CString CListingProgress::Folder() const {
    AcquireSRWLockShared(&m_lock);
    CString folder(m_strFolder.View());
    ReleaseSRWLockShared(&m_lock);
    return folder;
}

uint64_t CListingProgress::Elapsed() const {
    const uint64_t start = m_nStartTick.load(std::memory_order_relaxed);
    return start == 0 ? 0 : GetTickCount64() - start;
}
