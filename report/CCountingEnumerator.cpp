#include "CCountingEnumerator.h"

CCountingEnumerator::CCountingEnumerator(CDirectoryEnumerator& inner,
                                         CEnumerationProgress& progress)
    : m_inner(inner), m_progress(progress) {}

bool CCountingEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_progress.EnterFolder(directory);
    return m_inner.Open(directory, wantLength, wantTime);
}

bool CCountingEnumerator::Next(CDirectoryEntry& entry) {
    if (!m_inner.Next(entry))
        return false;
    if (!entry.IsDots())
        m_progress.SetEntries(++m_nEntries);
    return true;
}

void CCountingEnumerator::Close() {
    m_inner.Close();
}

void CCountingEnumerator::Finish() {
    m_inner.Finish();
}
