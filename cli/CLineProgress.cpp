/*
 * Counts a step for each folder entered and each count of entries set; Step reads the clock only
 * every 256th step and redraws the line at once the first time, then only when 100 ms have passed.
 */
#include "CLineProgress.h"

#include <string>

namespace {

const uint64_t kStepsPerClockRead = 256;
const std::chrono::milliseconds kInterval(100);

}  // namespace

void CLineProgress::EnterFolder(const CString& directory) {
    m_strDirectory = directory;
    Step();
}

void CLineProgress::SetEntries(uint64_t count) {
    m_nEntries = count;
    Step();
}

void CLineProgress::Step() {
    if (++m_nSteps < m_nNextClockRead)
        return;
    // m_nNextClockRead starts at 1, so the clock is read at steps 1, 257, 513 and so on.
    m_nNextClockRead = m_nSteps + kStepsPerClockRead;
    const auto now = std::chrono::steady_clock::now();
    if (m_bShown && now - m_lastShown < kInterval)
        return;
    m_bShown = true;
    m_lastShown = now;
    Show();
}

void CLineProgress::Show() {
    const std::string head = std::to_string(m_nEntries) + " entries, reading ";
    m_line.Show(head, m_strDirectory.View());
}
