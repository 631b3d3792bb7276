#pragma once

#include <cstdint>

#include "COutputFile.h"

// The real output file, failing at one chosen step as the system would: a write fails once the
// file has taken a given number of bytes (those before it really arrive), the flush to disk or
// the rename fails without effect, the close fails after letting go of the file.
class FaultyOutputFile : public COutputFile {
public:
    enum Step { kNowhere, kWrite, kSync, kClose, kRename };

    // fired is set when the fault has happened.
    FaultyOutputFile(Step step, uint64_t failAtByte, bool& fired);

protected:
    bool WriteBytes(const char* data, size_t length) override;
    bool SyncFile() override;
    bool CloseFile() override;
    bool MoveIntoPlace() override;

private:
    bool Fail(Step step);

    Step m_step;
    uint64_t m_failAtByte;
    uint64_t m_written = 0;
    bool& m_fired;
};
