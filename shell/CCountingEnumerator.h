#pragma once

#include <cstdint>

#include "CDirectoryEnumerator.h"
#include "CListingProgress.h"

// Passes a directory enumeration through unchanged and tells a CListingProgress which folder is
// being read and how many entries have been read, for a window on another thread to show.
class CCountingEnumerator : public CDirectoryEnumerator {
public:
    CCountingEnumerator(CDirectoryEnumerator& inner, CListingProgress& progress);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    void Close() override;
    void Finish() override;
    void Plan(const CStringList& directories) override { m_inner.Plan(directories); }

private:
    CDirectoryEnumerator& m_inner;
    CListingProgress& m_progress;
    uint64_t m_nEntries = 0;
};
