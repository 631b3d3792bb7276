#include "CListingIndex.h"

// The lists of each depth are kept for the next directory at that depth, as the walk does.
void CListingIndex::EnterDirectory() {
    if (m_depth == m_levels.size())
        m_levels.push_back(std::make_unique<CDirectoryContents>());
    m_levels[m_depth++]->Clear();
}

void CListingIndex::Entry(const CListedEntry& entry) {
    CDirectoryContents& c = *m_levels[m_depth - 1];
    const CTime time = entry.hasTime ? entry.modified : CTime(kUnknownTime);
    if (entry.isDirectory) {
        c.subdirNames.AddTail(entry.name);
        c.subdirDates.push_back(time);
        c.subdirIsLink.push_back(entry.isLink);
        c.subdirBlocks.push_back(CContentsSpool::kNoBlock);
        return;
    }
    c.fileNames.AddTail(entry.name);
    c.fileSizes.push_back(entry.size);
    // A size the listing did not know compares with nothing.
    if (!entry.hasSize)
        c.DetailsFailed(false, kUnknownSize);
    c.fileDates.push_back(time);
    c.fileIsLink.push_back(entry.isLink);
    c.fileChecksums.push_back(entry.checksum);
}

// A directory read to its end is kept; its parent, still open, learns where.
void CListingIndex::LeaveDirectory(bool complete) {
    CDirectoryContents& contents = *m_levels[--m_depth];
    if (!complete)
        contents.failure = "it could not be read in full";
    const uint64_t block = m_spool.Add(contents);
    if (m_depth == 0)
        m_root = block;
    else
        m_levels[m_depth - 1]->subdirBlocks.back() = block;
}
