#pragma once

#include <cstdint>
#include <string_view>

#include "CString.h"
#include "CTime.h"

// How an entry found on both sides changed. Times are compared to the second; a content change
// is told only where the size and the time are the same and both sides have checksums.
struct CChange {
    enum Kind { kFile, kDirectory, kLink };

    bool type = false;
    Kind oldKind = kFile, newKind = kFile;
    bool size = false;
    uint64_t oldSize = 0, newSize = 0;
    bool date = false;
    CTime oldTime, newTime;
    bool content = false;

    bool Any() const { return type || size || date || content; }
    static std::string_view KindName(Kind kind);
};

// How many entries of each kind a comparison found.
struct CDifferenceCounts {
    uint64_t added = 0, removed = 0, changed = 0, unchanged = 0;
};

// Writes what a comparison finds, one difference at a time. Paths are relative to the listed
// directory, a directory's ending in the separator.
class CDifferenceWriter {
public:
    virtual ~CDifferenceWriter() = default;

    // Before the first difference: the two sides' listed directories (or listings).
    virtual void Begin(const CString& oldSide, const CString& newSide) = 0;
    virtual void Added(std::string_view path) = 0;
    virtual void Removed(std::string_view path) = 0;
    virtual void Changed(std::string_view path, const CChange& change) = 0;
    virtual void End(const CDifferenceCounts& counts) = 0;
};
