#pragma once

#include <cstdint>

#include "CDirectoryEnumerator.h"
#include "CEnumerationProgress.h"

// Passes a directory enumeration through unchanged and tells a CEnumerationProgress which
// directory is being read and how many entries have been read.
class CCountingEnumerator : public CDirectoryEnumerator {
public:
    CCountingEnumerator(CDirectoryEnumerator& inner, CEnumerationProgress& progress);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    void Close() override;
    void Finish() override;
    void Plan(const CStringList& directories) override { m_inner.Plan(directories); }

private:
    CDirectoryEnumerator& m_inner;
    CEnumerationProgress& m_progress;
    uint64_t m_nEntries = 0;
};
