#include "CCountingEnumerator.h"

CCountingEnumerator::CCountingEnumerator(CDirectoryEnumerator& inner,
                                         CEnumerationProgress& progress)
    : CWrappingEnumerator(inner), m_progress(progress) {}

bool CCountingEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_progress.EnterFolder(directory);
    return CWrappingEnumerator::Open(directory, wantLength, wantTime);
}

bool CCountingEnumerator::Next(CDirectoryEntry& entry) {
    if (!CWrappingEnumerator::Next(entry))
        return false;
    if (!entry.IsDots())
        m_progress.SetEntries(++m_nEntries);
    return true;
}
