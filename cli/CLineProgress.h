#pragma once

#include <chrono>
#include <cstdint>

#include "CEnumerationProgress.h"
#include "CProgressLine.h"

// Shows on a progress line how many entries have been read and which directory is being read:
// at once for the first directory, then at most ten times a second. The clock is read only
// every few hundred steps, so that a large tree is not slowed down by it.
class CLineProgress : public CEnumerationProgress {
public:
    explicit CLineProgress(CProgressLine& line) : m_line(line) {}

    void EnterFolder(const CString& directory) override;
    void SetEntries(uint64_t count) override;

private:
    void Step();
    void Show();

    CProgressLine& m_line;
    CString m_strDirectory;
    uint64_t m_nEntries = 0;
    uint64_t m_nSteps = 0;
    uint64_t m_nNextClockRead = 1;
    bool m_bShown = false;
    std::chrono::steady_clock::time_point m_lastShown;
};
