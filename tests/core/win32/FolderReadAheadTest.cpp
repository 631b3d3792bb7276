#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CFileFind.h"
#include "ReadAheadWalks.h"
#include "WideText.h"
#include "win32/CFolderChunk.h"

// A chunk read ahead is used only while the folder's stamps are those it had when it was read,
// and only where they would have shown a change made since; the read-ahead rests until the
// walk waits for the device.

namespace {

const int64_t kSecond = 10 * 1000 * 1000;      // file ticks
const int64_t kMoment = 133000000000000000LL;  // a whole second, in 2022

struct StampCase {
    const char* name;
    int64_t created, written, readBegan;
    bool trusted;
};

const StampCase kStamps[] = {
    {"FineStampsLongBefore", kMoment + 1234567, kMoment + 2234567, kMoment + 5 * kSecond, true},
    {"FineStampsInTheSameTick", kMoment + 1234567, kMoment + 1234567, kMoment + 1390000, false},
    {"FineStampsALittleLater", kMoment + 1000000, kMoment + 1000000, kMoment + 2500000, true},
    {"RecentlyCreatedFolder", kMoment - 100 * kSecond + 5, kMoment + 9000000, kMoment + 9500000,
     false},
    {"FatOneSecondBefore", kMoment, kMoment, kMoment + kSecond + kSecond / 2, false},
    {"FatTwoSecondsBefore", kMoment, kMoment, kMoment + 2 * kSecond, false},
    {"FatLongBefore", kMoment, kMoment, kMoment + 3 * kSecond, true},
    {"WrittenLaterThanCreated", kMoment, kMoment + 8 * kSecond, kMoment + 9 * kSecond, false},
    {"StampsAfterTheReading", kMoment + 10 * kSecond + 1, kMoment + 10 * kSecond + 1, kMoment,
     false},
};

class FolderChunkStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(FolderChunkStamps, TrustedOnlyWhereTheStampsWouldShowAChange) {
    const StampCase& c = GetParam();
    CFolderChunk::Stamps stamps;
    stamps.created = c.created;
    stamps.written = c.written;
    stamps.attributes = FILE_ATTRIBUTE_DIRECTORY;
    CFolderChunk chunk;
    chunk.Describe(stamps, c.readBegan);
    EXPECT_EQ(chunk.Describes(stamps), c.trusted);
    // Any stamp that differs tells of a change: entries, another folder in its place, its
    // attributes.
    for (const std::function<void(CFolderChunk::Stamps&)>& change :
         std::vector<std::function<void(CFolderChunk::Stamps&)>>{
             [](CFolderChunk::Stamps& s) { s.written++; },
             [](CFolderChunk::Stamps& s) { s.created--; },
             [](CFolderChunk::Stamps& s) { s.attributes |= FILE_ATTRIBUTE_HIDDEN; }}) {
        CFolderChunk::Stamps now = stamps;
        change(now);
        EXPECT_FALSE(chunk.Describes(now));
    }
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, FolderChunkStamps, ::testing::ValuesIn(kStamps),
                         [](const ::testing::TestParamInfo<StampCase>& info) {
                             return std::string(info.param.name);
                         });

// Every entry of directory as the walk reads it.
void Read(CFileFind& finder, const std::string& directory) {
    if (finder.Open(CString(directory), true, true))
        finder.Close();
}

// Until the walk has waited for the device the read-ahead rests: no plan is asked for, no
// folder is read ahead. The first folder whose reading waited starts it.
TEST(ReadAhead, RestsUntilTheWalkWaits) {
    TreeFixture tree;
    BuildBushyTree(tree, "", 3);
    {
        FoldersRead read;
        CReadAhead::Settings never;
        never.waited = 0;
        TestHost host(read.Counting(never));
        JobRunner runner(host);
        // 40 folders of 4 files each; the 39 below the root take two lines.
        const std::string listing = Body(runner.Run(tree.Root(), 1, 1, 1));
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 40 * 4 + 39 * 2);
        EXPECT_EQ(read.Count(), 0u);
        CFileFind finder(never);
        Read(finder, tree.Root());
        Read(finder, tree.Path("d0") + "\\");
        EXPECT_FALSE(finder.WantsPlans());
    }
    CReadAhead::Settings always;
    always.waited = 1;
    CFileFind finder(always);
    Read(finder, tree.Root());
    EXPECT_TRUE(finder.WantsPlans());
}

}  // namespace
