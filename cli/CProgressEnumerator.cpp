/*
 * Wraps another directory enumerator, forwarding every call to it unchanged. Open records the
 * directory and Next counts each entry for which IsDots is false; both then call Step, which reads
 * the clock only every 256 steps and redraws the progress line at once the first time, then at
 * most every 100 ms.
 */
#include "CProgressEnumerator.h"

#include <string>

namespace {

const uint64_t kStepsPerClockRead = 256;
const std::chrono::milliseconds kInterval(100);

}  // namespace

CProgressEnumerator::CProgressEnumerator(CDirectoryEnumerator& inner, CProgressLine& line)
    : m_inner(inner), m_line(line) {}

bool CProgressEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_strDirectory = directory;
    // The step comes before the inner Open, so the directory may be shown before it is opened,
    // whatever Open returns.
    Step();
    return m_inner.Open(directory, wantLength, wantTime);
}

bool CProgressEnumerator::Next(CDirectoryEntry& entry) {
    // At the end of a directory nothing is counted or shown.
    if (!m_inner.Next(entry))
        return false;
    if (!entry.IsDots()) {
        m_nEntries++;
        Step();
    }
    return true;
}

void CProgressEnumerator::Close() {
    m_inner.Close();
}

void CProgressEnumerator::Finish() {
    m_inner.Finish();
}

void CProgressEnumerator::Plan(const CStringList& directories) {
    m_inner.Plan(directories);
}

void CProgressEnumerator::Step() {
    if (++m_nSteps < m_nNextClockRead)
        return;
    m_nNextClockRead = m_nSteps + kStepsPerClockRead;
    const auto now = std::chrono::steady_clock::now();
    if (m_bShown && now - m_lastShown < kInterval)
        return;
    m_bShown = true;
    m_lastShown = now;
    Show();
}

void CProgressEnumerator::Show() {
    const std::string head = std::to_string(m_nEntries) + " entries, reading ";
    m_line.Show(head, m_strDirectory.View());
}
