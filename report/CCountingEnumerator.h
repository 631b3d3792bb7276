#pragma once

#include <cstdint>

#include "CEnumerationProgress.h"
#include "CWrappingEnumerator.h"

// Passes a directory enumeration through unchanged and tells a CEnumerationProgress which
// directory is being read and how many entries have been read.
class CCountingEnumerator : public CWrappingEnumerator {
public:
    CCountingEnumerator(CDirectoryEnumerator& inner, CEnumerationProgress& progress);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    void Reading(const CString& directory, uint64_t count) override;

private:
    CEnumerationProgress& m_progress;
    uint64_t m_nEntries = 0;
    CString m_strReading;  // the directory last told of by Reading
};
