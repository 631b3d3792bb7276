#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CDescriptorBudget.h"
#include "CReadAheadHost.h"
#include "CStatBatch.h"

// One directory read ahead of the walk: its entries in the file system's order with the facts
// looked up for them, and how the directory itself looked when it was read. A directory whose
// entries were added, removed, renamed or whose permissions changed since then looks different,
// so a chunk that no longer describes its directory is never used.
//
// It looks different only as far as its time stamps can tell: the kernel stamps a change from a
// clock that advances in ticks of a few milliseconds, and some file systems keep whole seconds,
// or two (FAT). A change made while the chunk was read, in the same tick as the change before
// it, leaves the stamps as they were. So a chunk describes its directory only when its reading
// began later than each of the directory's stamps by more than their granularity, or long before
// a stamp set to the future; stamps without a fraction of a second may come from a file system
// that keeps no fractions.
//
// The reader may hand the walk the directory's descriptor with it: opening a directory costs a
// round trip on a share, one the walk would otherwise make for every directory, one after the
// other. Such a descriptor is one of the read-ahead's budget until the walk takes it.
struct CDirectoryChunk : CReadAheadHost::Chunk {
    CDirectoryChunk() = default;
    CDirectoryChunk(const CDirectoryChunk&) = delete;
    CDirectoryChunk& operator=(const CDirectoryChunk&) = delete;
    ~CDirectoryChunk() override { CloseDescriptor(); }

    std::string names;                 // every name, each ended by a zero byte
    std::vector<CEntryFacts> entries;  // their names point into names
    bool wantLength = false, wantTime = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec modified = {}, changed = {};
    bool trusted = false;  // the stamps would show a change made since the reading began
    std::string name;      // of a guess, in the directory it was opened in

    // Keeps descriptor, of the directory read, one of budget's until it is taken.
    void KeepDescriptor(int descriptor, CDescriptorBudget* budget) {
        m_fd = descriptor;
        m_budget = budget;
    }
    // The descriptor kept, now the caller's; -1 when none was.
    int TakeDescriptor() {
        const int taken = m_fd;
        if (m_budget)
            m_budget->Give();
        m_fd = -1;
        m_budget = nullptr;
        return taken;
    }
    bool HoldsDescriptor() const override { return m_fd >= 0; }
    void CloseDescriptor() override {
        const int descriptor = TakeDescriptor();
        if (descriptor >= 0)
            close(descriptor);
    }
    std::shared_ptr<CReadAheadQueue::Origin> ShareAsParent(CDescriptorBudget& budget) override;
    // A guess is confirmed by its name in the directory it was opened in, as the walk checks it.
    bool Confirmable() const override { return true; }
    bool Confirm() override;
    // Whether openedIn is the directory dev and ino name.
    bool OpenedIn(dev_t parentDev, ino_t parentIno) const;

    size_t LookupCount() const override { return entries.size(); }
    void LookUp(size_t first, size_t last) override {
        for (size_t i = first; i < last; i++)
            CStatBatch::LookUp(m_fd, entries[i], wantLength, wantTime);
    }
    void Subfolders(std::vector<std::string_view>& names) const override {
        names.clear();
        // Asked as soon as the names are read: what getdents told is all that is known yet.
        for (const CEntryFacts& facts : entries)
            if (facts.type == DT_DIR && !facts.IsDots())
                names.emplace_back(facts.name);
    }

    // How the directory looked, taken after the reading began at readBegan.
    void Describe(const struct statx& sx, const struct timespec& readBegan) {
        dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        ino = sx.stx_ino;
        modified = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
        changed = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
        trusted = StampsShowChangesAfter(modified, changed, readBegan);
    }

    bool Describes(const struct stat& st) const {
        return trusted && st.st_dev == dev && st.st_ino == ino && Same(st.st_mtim, modified) &&
               Same(st.st_ctim, changed);
    }

    // Whether it holds what a reading with these wishes would have looked up.
    bool Serves(bool length, bool time) const {
        return (wantLength || !length) && (wantTime || !time);
    }

    size_t Bytes() const override {
        return sizeof(*this) + names.capacity() + entries.capacity() * sizeof(CEntryFacts);
    }

    // Whether a change made at moment or later gives a directory stamped modified and changed
    // stamps of its own: each stamp lies more than a tick before moment, or far after it (a
    // last-write time set to the future, which a change made now would set back).
    static bool StampsShowChangesAfter(const struct timespec& modified,
                                       const struct timespec& changed,
                                       const struct timespec& moment) {
        const int64_t kFine = 100 * 1000 * 1000;                 // a generous clock tick, in ns
        const int64_t kWholeSeconds = 2LL * 1000 * 1000 * 1000;  // FAT's two seconds
        const bool fractions = modified.tv_nsec != 0 || changed.tv_nsec != 0;
        const int64_t tick = fractions ? kFine : kWholeSeconds;
        return Apart(modified, moment, tick) && Apart(changed, moment, tick);
    }

private:
    int m_fd = -1;
    CDescriptorBudget* m_budget = nullptr;

    static bool Same(const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
    // Whether stamp cannot be the stamp of a change made at moment or later: it lies more than
    // a tick before, or more than a day after, longer than a walk keeps a chunk.
    static bool Apart(const struct timespec& stamp, const struct timespec& moment, int64_t tick) {
        const int64_t kDay = 24LL * 3600 * 1000 * 1000 * 1000;
        return Nanoseconds(moment) > Nanoseconds(stamp) + tick ||
               Nanoseconds(stamp) > Nanoseconds(moment) + kDay;
    }
    static int64_t Nanoseconds(const struct timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000 * 1000 * 1000 + t.tv_nsec;
    }
};
