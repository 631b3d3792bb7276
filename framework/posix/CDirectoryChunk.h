#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "CStatBatch.h"

// One directory read ahead of the walk: its entries in the file system's order with the facts
// looked up for them, and how the directory itself looked when it was read. A directory whose
// entries were added, removed, renamed or whose permissions changed since then looks different,
// so a chunk that no longer describes its directory is never used.
struct CDirectoryChunk {
    std::string names;                 // every name, each ended by a zero byte
    std::vector<CEntryFacts> entries;  // their names point into names
    bool wantLength = false, wantTime = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec modified = {}, changed = {};

    void Describe(const struct stat& st) {
        dev = st.st_dev;
        ino = st.st_ino;
        modified = st.st_mtim;
        changed = st.st_ctim;
    }

    bool Describes(const struct stat& st) const {
        return st.st_dev == dev && st.st_ino == ino && Same(st.st_mtim, modified) &&
               Same(st.st_ctim, changed);
    }

    // Whether it holds what a reading with these wishes would have looked up.
    bool Serves(bool length, bool time) const {
        return (wantLength || !length) && (wantTime || !time);
    }

    size_t Bytes() const {
        return sizeof(*this) + names.capacity() + entries.capacity() * sizeof(CEntryFacts);
    }

private:
    static bool Same(const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};
