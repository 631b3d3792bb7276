/*
 * Counts the entries that a wrapped enumeration yields and reports the current folder and the
 * running total to a progress sink, adding archive members reported through Reading.
 */
#include "CCountingEnumerator.h"

CCountingEnumerator::CCountingEnumerator(CDirectoryEnumerator& inner,
                                         CEnumerationProgress& progress)
    : CWrappingEnumerator(inner), m_progress(progress) {}

bool CCountingEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_strReading.Empty();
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

// An archive read above this enumeration: its folder is shown once, its members counted.
void CCountingEnumerator::Reading(const CString& directory, uint64_t count) {
    // The check stops an archive read over many calls from re-entering its folder each time; Open
    // clears it, so a folder read again is shown again.
    if (directory != m_strReading) {
        m_strReading = directory;
        m_progress.EnterFolder(directory);
    }
    m_nEntries += count;
    m_progress.SetEntries(m_nEntries);
    CWrappingEnumerator::Reading(directory, count);
}
