#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDifferenceWriter.h"
#include "CDirectoryContents.h"
#include "CListingEvents.h"
#include "CListingIndex.h"

// Compares the entries of a walk or of a listing (the new side, as events) with a listing kept
// in an index (the old side), directory by directory: entries match by their name, whatever the
// order of either side, and by their path below the listed directory, wherever that was. An
// entry found only on the new side is added, one found only on the old side removed; for a
// directory added or removed, its content is not told one by one. What is below a directory is
// compared only where both sides entered it.
class CListingComparison : public CListingEvents {
public:
    CListingComparison(CListingIndex& old, CDifferenceWriter& writer, char separator);

    void EnterDirectory() override;
    void Entry(const CListedEntry& entry) override;
    void LeaveDirectory(bool complete) override;

    const CDifferenceCounts& Counts() const { return m_counts; }
    // False when the old side's index could not be read back.
    bool Complete() const { return m_bComplete; }
    // Directories of the new side that could not be read in full.
    uint64_t UnreadableDirectories() const { return m_nUnreadable; }

private:
    // One directory open on the new side, with its counterpart on the old side when there is one.
    struct Level {
        CDirectoryContents old;
        bool hasOld = false;
        // The old side read it in full: what the new side has beyond it was added.
        bool oldComplete = true;
        // The old entries in the byte order of their names: a file i is i, a subdirectory s is
        // files + s. Whether the new side had each.
        std::vector<uint32_t> order;
        std::vector<bool> seen;
        size_t pathLength = 0;
    };

    Level& Open();
    bool Find(const Level& level, std::string_view name, uint32_t& index) const;
    std::string_view OldName(const Level& level, uint32_t index) const;
    void Compare(const Level& level, uint32_t index, const CListedEntry& entry);
    void AppendName(std::string_view name, bool directory);

    CListingIndex& m_old;
    CDifferenceWriter& m_writer;
    const char m_separator;
    std::vector<std::unique_ptr<Level>> m_levels;
    size_t m_depth = 0;
    // The old side's block of the directory entered next, when it has one.
    uint64_t m_next;
    std::string m_path;
    CDifferenceCounts m_counts;
    bool m_bComplete = true;
    uint64_t m_nUnreadable = 0;
};
