/*
 * Compares the new side's events with the old listing read back from the index, one directory
 * level at a time. EnterDirectory opens a Level and reads the old contents at the block chosen by
 * the entry that opened the directory. Entry finds each new name among the old ones by binary
 * search and compares it or reports it added. LeaveDirectory reports the old entries never seen as
 * removed. A directory's Entry sets m_next and the EnterDirectory that follows consumes it; any
 * other event clears it, so a block never reaches the wrong directory.
 */
#include "CListingComparison.h"

#include <algorithm>
#include <cstring>
#include <numeric>

// Any kind not named in the switch falls through to "file".
std::string_view CChange::KindName(Kind kind) {
    switch (kind) {
        case kDirectory:
            return "directory";
        case kLink:
            return "link";
        case kFile:
            break;
    }
    return "file";
}

// m_next starts at the listing's root, so the first EnterDirectory reads it.
CListingComparison::CListingComparison(CListingIndex& old, CDifferenceWriter& writer,
                                       char separator)
    : m_old(old), m_writer(writer), m_separator(separator), m_next(m_old.Root()) {}

// Levels are kept by depth and reused, keeping their memory. Each is held by unique_ptr, so a
// Level& stays valid while the vector grows.
CListingComparison::Level& CListingComparison::Open() {
    if (m_depth == m_levels.size())
        m_levels.push_back(std::make_unique<Level>());
    Level& level = *m_levels[m_depth++];
    level.old.Clear();
    level.hasOld = false;
    level.order.clear();
    level.seen.clear();
    return level;
}

// The old side's counterpart was chosen by the entry that opened this directory (the root's is
// the listing's root); without one, nothing below is compared.
void CListingComparison::EnterDirectory() {
    Level& level = Open();
    level.pathLength = m_path.size();
    const uint64_t block = m_next;
    m_next = CContentsSpool::kNoBlock;
    if (block == CContentsSpool::kNoBlock)
        return;
    // On a read failure hasOld stays false, so nothing below is compared, and Complete() turns
    // false.
    if (!m_old.Read(block, level.old)) {
        m_bComplete = false;
        return;
    }
    level.hasOld = true;
    level.oldComplete = level.old.failure.IsEmpty();
    const size_t count = level.old.fileNames.GetCount() + level.old.subdirNames.GetCount();
    level.order.resize(count);
    // Indexes go files first, then subdirectories, sorted by the bytes of their names. With files
    // "b" and "a" and a subdirectory "c", order is [1, 0, 2].
    std::iota(level.order.begin(), level.order.end(), 0u);
    std::sort(level.order.begin(), level.order.end(),
              [&](uint32_t a, uint32_t b) { return OldName(level, a) < OldName(level, b); });
    level.seen.assign(count, false);
}

void CListingComparison::Entry(const CListedEntry& entry) {
    Level& level = *m_levels[m_depth - 1];
    m_next = CContentsSpool::kNoBlock;
    if (!level.hasOld)
        return;
    // The path is cut back to the directory's before each name. A directory gets the separator
    // after its name: "Photos" becomes "Photos/" with '/'.
    m_path.resize(level.pathLength);
    AppendName(entry.name, entry.isDirectory);
    uint32_t index;
    // An added directory leaves m_next empty, so its content is not reported entry by entry.
    if (!Find(level, entry.name, index)) {
        // Not told when the old side may simply not have read it.
        if (!level.oldComplete)
            return;
        m_counts.added++;
        m_writer.Added(m_path);
        return;
    }
    level.seen[index] = true;
    Compare(level, index, entry);
}

// What the new side lacks, it lost; unless it could not read the directory in full.
void CListingComparison::LeaveDirectory(bool complete) {
    Level& level = *m_levels[--m_depth];
    // An incomplete new directory reports no removals: its missing entries may just not have been
    // read.
    if (!complete)
        m_nUnreadable++;
    const size_t files = level.old.fileNames.GetCount();
    // Removals come out in the byte order of the old names.
    for (size_t i = 0; level.hasOld && complete && i < level.order.size(); i++) {
        const uint32_t index = level.order[i];
        if (level.seen[index])
            continue;
        m_path.resize(level.pathLength);
        AppendName(OldName(level, index), index >= files);
        m_counts.removed++;
        m_writer.Removed(m_path);
    }
    m_path.resize(level.pathLength);
    m_next = CContentsSpool::kNoBlock;
}

// Directories are compared by their content, not by their own times, which change with every
// entry added or removed below them. Links and files by their size, time and checksum.
void CListingComparison::Compare(const Level& level, uint32_t index, const CListedEntry& entry) {
    const CDirectoryContents& old = level.old;
    const size_t files = old.fileNames.GetCount();
    // s is used only when the old entry is a directory.
    const bool oldDirectory = index >= files;
    const size_t s = index - files;
    CChange change;
    change.oldKind = oldDirectory ? (old.subdirIsLink[s] ? CChange::kLink : CChange::kDirectory)
                                  : (old.fileIsLink[index] ? CChange::kLink : CChange::kFile);
    change.newKind = entry.isLink        ? CChange::kLink
                     : entry.isDirectory ? CChange::kDirectory
                                         : CChange::kFile;
    // A change of kind is reported alone; nothing else is compared.
    if (change.oldKind != change.newKind) {
        change.type = true;
    } else if (change.newKind == CChange::kDirectory) {
        // The old block is passed down only when the new side entered the directory and the old
        // side kept blocks; otherwise nothing below is compared.
        if (entry.entered && !old.subdirBlocks.empty())
            m_next = old.subdirBlocks[s];
    } else {
        change.oldTime = oldDirectory ? old.subdirDates[s] : old.fileDates[index];
        change.newTime = entry.modified;
        // A date change needs a time on both sides.
        change.date = entry.hasTime && change.oldTime.GetTime() != CListingIndex::kUnknownTime &&
                      !(change.oldTime == change.newTime);
        // Sizes are compared only for files whose sizes both sides know.
        if (!oldDirectory && entry.hasSize && old.FileFailure(index).empty()) {
            change.oldSize = old.fileSizes[index];
            change.newSize = entry.size;
            change.size = change.oldSize != change.newSize;
        }
        // Checksums are compared only when size and date agree, and only when both digests were
        // computed.
        if (!oldDirectory && !change.size && !change.date && !old.fileChecksums.empty()) {
            const CFileChecksum& was = old.fileChecksums[index];
            change.content = was.state == CFileChecksum::kDone &&
                             entry.checksum.state == CFileChecksum::kDone &&
                             std::memcmp(was.digest, entry.checksum.digest, sizeof was.digest) != 0;
        }
    }
    if (!change.Any()) {
        m_counts.unchanged++;
        return;
    }
    m_counts.changed++;
    m_writer.Changed(m_path, change);
}

bool CListingComparison::Find(const Level& level, std::string_view name, uint32_t& index) const {
    auto at =
        std::lower_bound(level.order.begin(), level.order.end(), name,
                         [&](uint32_t a, std::string_view b) { return OldName(level, a) < b; });
    // Only an exact match counts; lower_bound gives the first old name not less than name.
    if (at == level.order.end() || OldName(level, *at) != name)
        return false;
    index = *at;
    return true;
}

std::string_view CListingComparison::OldName(const Level& level, uint32_t index) const {
    const size_t files = level.old.fileNames.GetCount();
    return index < files ? level.old.fileNames.GetAt(index)
                         : level.old.subdirNames.GetAt(index - files);
}

void CListingComparison::AppendName(std::string_view name, bool directory) {
    m_path += name;
    if (directory)
        m_path += m_separator;
}
