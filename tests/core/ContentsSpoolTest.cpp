/*
 * Checks that CContentsSpool gives back each CDirectoryContents it was given, looked up by the
 * block number that Add returned, with every list and the failure text intact. Make builds
 * contents with all lists filled and ExpectSame compares two of them field by field. The memory
 * limits either keep everything in memory or force it out to the scratch file.
 */
#include <gtest/gtest.h>

#include "CContentsSpool.h"

namespace {

// Contents with every list filled, count entries, names of varied length.
CDirectoryContents Make(size_t files, size_t subdirs, size_t seed) {
    CDirectoryContents c;
    for (size_t i = 0; i < files; i++) {
        // Name lengths run from 1 to 40 (1 + (i*7+seed) % 40), each name one repeated letter; for
        // i = 0 and seed 0 the name is "a".
        c.fileNames.AddTail(std::string(1 + (i * 7 + seed) % 40, static_cast<char>('a' + i % 26)));
        c.fileSizes.push_back(i * 1000003 + seed);
        // Every date is shifted down by a fixed amount, so with up to 20000 files all of them here
        // stay negative.
        c.fileDates.push_back(CTime(static_cast<int64_t>(i * 86399 + seed) - 5000000000LL));
        c.fileIsLink.push_back(i % 3 == 0);
    }
    for (size_t k = 0; k < subdirs; k++) {
        c.subdirNames.AddTail("dir " + std::to_string(k + seed));
        c.subdirDates.push_back(CTime(static_cast<int64_t>(k + seed)));
        c.subdirIsLink.push_back(k % 2 == 1);
        CTotals totals;
        totals.files = k + 1;
        totals.bytes = (k + 1) * 977;
        c.subdirTotals.push_back(totals);
        c.subdirBlocks.push_back(k * 11 + seed);
    }
    // Odd seeds carry a failure text, even ones an empty one, so both cases go through the spool.
    c.failure = seed % 2 == 0 ? CString() : CString("Input/output error");
    return c;
}

void ExpectSame(const CDirectoryContents& a, const CDirectoryContents& b) {
    ASSERT_EQ(a.fileNames.GetCount(), b.fileNames.GetCount());
    for (size_t i = 0; i < a.fileNames.GetCount(); i++)
        ASSERT_EQ(a.fileNames.GetAt(i), b.fileNames.GetAt(i)) << i;
    ASSERT_EQ(a.subdirNames.GetCount(), b.subdirNames.GetCount());
    for (size_t k = 0; k < a.subdirNames.GetCount(); k++)
        ASSERT_EQ(a.subdirNames.GetAt(k), b.subdirNames.GetAt(k)) << k;
    EXPECT_EQ(a.fileSizes, b.fileSizes);
    EXPECT_EQ(a.fileDates, b.fileDates);
    EXPECT_EQ(a.fileIsLink, b.fileIsLink);
    EXPECT_EQ(a.subdirDates, b.subdirDates);
    EXPECT_EQ(a.subdirIsLink, b.subdirIsLink);
    ASSERT_EQ(a.subdirTotals.size(), b.subdirTotals.size());
    for (size_t k = 0; k < a.subdirTotals.size(); k++) {
        EXPECT_EQ(a.subdirTotals[k].files, b.subdirTotals[k].files);
        EXPECT_EQ(a.subdirTotals[k].bytes, b.subdirTotals[k].bytes);
    }
    EXPECT_EQ(a.subdirBlocks, b.subdirBlocks);
    EXPECT_EQ(a.failure, b.failure);
}

// Blocks come back in any order, whether they stayed in memory or went to the scratch file, in
// pieces when a directory is larger than the memory allowed.
TEST(ContentsSpool, GivesBackWhatItKept) {
    // The first limit keeps all blocks in memory; 4096 and 1 force spilling, which the Spilled
    // check after the loop confirms.
    for (size_t memory : {size_t(1) << 30, size_t(4096), size_t(1)}) {
        CContentsSpool spool(memory);
        std::vector<CDirectoryContents> kept;
        std::vector<uint64_t> blocks;
        // The shapes include an empty directory and one of 20000 files, larger than either small
        // limit.
        const size_t shapes[][2] = {{3, 2}, {0, 0}, {20000, 0}, {0, 5}, {1, 1}, {700, 300}};
        for (size_t i = 0; i < std::size(shapes); i++) {
            kept.push_back(Make(shapes[i][0], shapes[i][1], i));
            blocks.push_back(spool.Add(kept.back()));
        }
        EXPECT_EQ(spool.Spilled(), memory < (size_t(1) << 30)) << memory;
        // Blocks are read back in reverse order, so a read must not depend on the order of adding.
        for (size_t i = kept.size(); i-- > 0;) {
            CDirectoryContents back;
            ASSERT_TRUE(spool.Read(blocks[i], back)) << memory << " " << i;
            ExpectSame(back, kept[i]);
        }
        CDirectoryContents none;
        // Reading kNoBlock fails rather than filling the contents.
        EXPECT_FALSE(spool.Read(CContentsSpool::kNoBlock, none));
    }
}

// Lists the job does not need are kept empty and come back empty; a name longer than the chunk
// the names come back in is whole.
TEST(ContentsSpool, EmptyListsAndLongNames) {
    // Only the names and subdirIsLink are filled. Lists left empty must come back empty, not
    // padded. Names of 70000 and 100000 bytes, far over the 16 bytes allowed, must come back
    // whole.
    CContentsSpool spool(16);
    CDirectoryContents c;
    c.fileNames.AddTail(std::string(70000, 'n'));
    c.fileNames.AddTail("short");
    c.subdirNames.AddTail(std::string(100000, 'd'));
    c.subdirIsLink.push_back(false);
    const uint64_t block = spool.Add(c);
    CDirectoryContents back;
    ASSERT_TRUE(spool.Read(block, back));
    ExpectSame(back, c);
    EXPECT_TRUE(back.fileSizes.empty());
    EXPECT_TRUE(back.subdirTotals.empty());
}

}  // namespace
