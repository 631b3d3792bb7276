/*
 * Wraps the real output file so that at most one kind of step, the one chosen by m_step, reports
 * failure and raises the caller's flag through Fail. Every other step passes straight through to
 * COutputFile.
 */
#include "FaultyOutputFile.h"

FaultyOutputFile::FaultyOutputFile(Step step, uint64_t failAtByte, bool& fired)
    : m_step(step), m_failAtByte(failAtByte), m_fired(fired) {}

bool FaultyOutputFile::WriteBytes(const char* data, size_t length) {
    if (m_step == kWrite && m_written + length > m_failAtByte) {
        // Only the bytes still below the limit reach the file. For example, with 10 written, a
        // limit of 12 and 5 asked, 2 go through before the failure.
        const size_t part = static_cast<size_t>(m_failAtByte - m_written);
        if (part > 0 && COutputFile::WriteBytes(data, part))
            m_written += part;
        return !Fail(kWrite);
    }
    if (!COutputFile::WriteBytes(data, length))
        return false;
    m_written += length;
    return true;
}

bool FaultyOutputFile::SyncFile() {
    return !Fail(kSync) && COutputFile::SyncFile();
}

bool FaultyOutputFile::CloseFile() {
    // Closes first, so the file is let go even when the close is then reported as failed.
    const bool closed = COutputFile::CloseFile();
    return !Fail(kClose) && closed;
}

bool FaultyOutputFile::MoveIntoPlace() {
    return !Fail(kRename) && COutputFile::MoveIntoPlace();
}

bool FaultyOutputFile::Fail(Step step) {
    if (m_step != step)
        return false;
    m_fired = true;
    return true;
}
