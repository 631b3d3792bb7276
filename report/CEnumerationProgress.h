#pragma once

#include <cstdint>

#include "CString.h"

// What a CCountingEnumerator tells of a walk as it goes: a terminal's progress line, or a window
// watching from another thread.
class CEnumerationProgress {
public:
    virtual ~CEnumerationProgress() = default;
    // The walk reads directory now.
    virtual void EnterFolder(const CString& directory) = 0;
    // Entries read so far, "." and ".." not counted.
    virtual void SetEntries(uint64_t count) = 0;
};
