#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "CContentsSpool.h"
#include "CDirectoryContents.h"
#include "CListingEvents.h"

// The entries of a listing kept directory by directory, so that a comparison can take any
// directory's contents when it needs them, whatever order the listing came in. Each directory
// goes into a spool when it has been read to its end (its subdirectories are there by then, and
// it keeps where); the memory held while reading is that of the directories open at the time.
// Times that were unknown are kept as kUnknownTime, files whose size was unknown as files whose
// details failed for kUnknownSize.
class CListingIndex : public CListingEvents {
public:
    static constexpr int64_t kUnknownTime = INT64_MIN;
    static constexpr std::string_view kUnknownSize = "its size is unknown";

    void EnterDirectory() override;
    void Entry(const CListedEntry& entry) override;
    void LeaveDirectory(bool complete) override;

    // The listed directory; after the whole listing was read.
    uint64_t Root() const { return m_root; }
    // The contents of a directory kept, into an empty contents; false when there are none.
    bool Read(uint64_t block, CDirectoryContents& contents) {
        return m_spool.Read(block, contents);
    }

private:
    CContentsSpool m_spool;
    std::vector<std::unique_ptr<CDirectoryContents>> m_levels;
    size_t m_depth = 0;
    uint64_t m_root = CContentsSpool::kNoBlock;
};
