#pragma once

#include <cstdint>
#include <string_view>

#include "CString.h"
#include "CStringList.h"
#include "CTime.h"

// One entry of a directory, as the enumeration delivers it. The name is valid until the next
// call of Next.
struct CDirectoryEntry {
    std::string_view name;
    bool isDirectory = false;  // the directory flag, set for "." and ".." too
    bool isLink = false;       // a symbolic link or junction: listed, never entered
    uint64_t length = 0;       // filled only when asked for
    CTime lastWrite;           // filled only when asked for; unknown times lie outside any calendar
    // Why the length and time asked for could not be looked up (no permission to search the
    // directory, an I/O error, the entry gone meanwhile), in the system's words; empty when they
    // were. The length and time are then unknown, not zero. Valid until the next call of Next.
    std::string_view detailsFailure;

    bool IsDots() const { return isDirectory && (name == "." || name == ".."); }
};

// Reads one directory at a time, in the file system's own order.
class CDirectoryEnumerator {
public:
    virtual ~CDirectoryEnumerator() = default;

    // Starts reading directory, a path ending in the path separator. wantLength asks for the
    // lengths of files, wantTime for the last-write time of every entry. False when the
    // directory cannot be read.
    virtual bool Open(const CString& directory, bool wantLength, bool wantTime) = 0;
    // The next entry, or false after the last one, or when reading failed.
    virtual bool Next(CDirectoryEntry& entry) = 0;
    // Why the directory could not be read in full, in the system's words: asked after Open
    // failed or Next returned false. Empty when the directory was read to its end.
    virtual CString Failure() = 0;
    // Ends the reading. Always called after a successful Open, before another Open.
    virtual void Close() = 0;
    // The walk is over: lets go of whatever the enumeration kept for the directories it read.
    virtual void Finish() = 0;
    // The directories that the walk will open next, in the order it will open them, before the
    // ones planned earlier and not opened yet. An enumeration may read them ahead of time; what
    // Open then delivers is the same as without the plan. Planning is never required; an
    // enumeration that does not read ahead says so with an empty body.
    virtual void Plan(const CStringList& directories) = 0;
    // Whether a plan would be used now. An enumeration that does not read ahead, or rests, says
    // no, and the walk spares itself making plans that would be thrown away.
    virtual bool WantsPlans() = 0;
    // Whether the directory open now lies inside an archive: its entries are an archive's
    // members, none of them a file of this machine.
    virtual bool InArchive() { return false; }
    // An enumeration wrapped around this one reads a directory of its own (an archive's headers,
    // which a compressed tar has to be read through for): count more entries of directory have
    // been read, so that whoever shows the walk's progress shows this reading too.
    virtual void Reading(const CString& directory, uint64_t count) {
        (void)directory;
        (void)count;
    }
};
