#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CFileFind.h"
#include "ReadAheadWalks.h"
#include "WideText.h"
#include "win32/CFolderChunk.h"
#include "win32/CReadAhead.h"

// Folders planned by the walk are read ahead on other threads. A chunk read ahead is used only
// while the folder's stamps are those it had when it was read, and only where they would have
// shown a change made since: whatever happens to a folder after it was read ahead, the walk
// sees what it would have seen without the read-ahead.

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

struct Reading {
    bool opened = false;
    std::vector<std::string> entries;  // name, kind, length, time
    std::string failure;
    bool operator==(const Reading& other) const {
        return opened == other.opened && entries == other.entries && failure == other.failure;
    }
};

std::ostream& operator<<(std::ostream& out, const Reading& reading) {
    out << (reading.opened ? "opened:" : "not opened:") << " [" << reading.failure << "]";
    for (const std::string& entry : reading.entries) out << " " << entry;
    return out;
}

Reading Read(CFileFind& finder, const std::string& directory) {
    Reading reading;
    reading.opened = finder.Open(CString(directory), true, true);
    CDirectoryEntry entry;
    while (reading.opened && finder.Next(entry))
        // The times of "." and ".." are those of the tree's making and of the change.
        reading.entries.push_back(
            std::string(entry.name) + (entry.isDirectory ? "/" : "") + (entry.isLink ? "@" : "") +
            "," + std::to_string(entry.length) + "," +
            (entry.IsDots() ? std::string() : std::to_string(entry.lastWrite.GetTime())));
    reading.failure = finder.Failure().View();
    if (reading.opened)
        finder.Close();
    return reading;
}

// Below the root: a, b and c hold files, "other" is a folder that can take b's place. No
// folder has subfolders, so the threads read what was planned and guess nothing. Every stamp
// is set: b's last-write time shows any later change to it, and other's differs from b's.
const int64_t kWritten = 1316088000;

void BuildTree(TreeFixture& tree) {
    tree.File("a/one", 1).File("a/two", 2).File("b/one", 10).File("b/two", 20);
    tree.File("c/one", 100).File("other/x", 1000).File("top", 5);
    for (const char* name : {"a/one", "a/two", "b/one", "b/two", "c/one", "other/x", "a", "b", "c"})
        tree.Time(name, kWritten);
    tree.Time("other", kWritten + 86400);
}

void Move(TreeFixture& t, const char* from, const char* to) {
    ASSERT_TRUE(MoveFileExW(Wide(t.Path(from)).c_str(), Wide(t.Path(to)).c_str(), 0));
}

struct Change {
    const char* name;
    std::function<void(TreeFixture&)> apply;
};

const Change kChanges[] = {
    {"Removed",
     [](TreeFixture& t) {
         RemoveFile(t.Path("b/one"));
         RemoveFile(t.Path("b/two"));
         ASSERT_TRUE(RemoveDirectoryW(Wide(t.Path("b")).c_str()));
     }},
    {"RenamedAway", [](TreeFixture& t) { Move(t, "b", "gone"); }},
    {"ReplacedByAnother",
     [](TreeFixture& t) {
         Move(t, "b", "gone");
         Move(t, "other", "b");
     }},
    {"EntryAdded", [](TreeFixture& t) { t.File("b/three", 30).Time("b/three", kWritten); }},
    {"EntryRemoved", [](TreeFixture& t) { RemoveFile(t.Path("b/one")); }},
    {"EntryRenamed", [](TreeFixture& t) { Move(t, "b/one", "b/uno"); }},
    {"Unchanged", [](TreeFixture&) {}},
};

// Waits until the threads have read count more folders than before, so that a change made
// after it comes after the reading.
void AwaitFoldersRead(size_t before, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CReadAhead::FoldersRead() < before + count) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the threads read nothing";
        std::this_thread::yield();
    }
}

std::vector<Reading> ReadPlanned(const std::string& root, const std::vector<std::string>& dirs,
                                 const std::function<void()>& between, bool plan) {
    EagerReadAhead eager;
    CFileFind finder;
    Read(finder, root);
    CStringList planned;
    for (const std::string& dir : dirs) planned.AddTail(dir);
    const size_t before = CReadAhead::FoldersRead();
    if (plan) {
        EXPECT_TRUE(finder.Planning());
        finder.Plan(planned);
        AwaitFoldersRead(before, dirs.size());
    }
    between();
    std::vector<Reading> readings;
    for (const std::string& dir : dirs) readings.push_back(Read(finder, dir));
    finder.Finish();
    return readings;
}

class FolderChangedAfterReadAhead : public ::testing::TestWithParam<Change> {};

TEST_P(FolderChangedAfterReadAhead, WalkSeesWhatItWouldWithoutThePlan) {
    std::vector<Reading> with, without;
    for (bool plan : {true, false}) {
        TreeFixture tree;
        BuildTree(tree);
        const std::string root = tree.Root();
        const std::vector<std::string> dirs = {root + "a\\", root + "b\\", root + "c\\"};
        (plan ? with : without) = ReadPlanned(
            root, dirs, [&] { GetParam().apply(tree); }, plan);
    }
    EXPECT_EQ(with, without);
    EXPECT_TRUE(without[0].opened);
    EXPECT_EQ(without[0].entries.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, FolderChangedAfterReadAhead, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

// Bounds the time of a fetch that did not wait for the device, for one test.
class WaitedAfter {
public:
    explicit WaitedAfter(int64_t microseconds) { CReadAhead::SetWaitedAfter(microseconds); }
    ~WaitedAfter() { CReadAhead::SetWaitedAfter(CReadAhead::kWaitedAfter); }
    WaitedAfter(const WaitedAfter&) = delete;
    WaitedAfter& operator=(const WaitedAfter&) = delete;
};

// Until the walk has waited for the device the read-ahead rests: no plan is asked for, no
// folder is read ahead. The first folder whose reading waited starts it.
TEST(ReadAhead, RestsUntilTheWalkWaits) {
    TreeFixture tree;
    BuildBushyTree(tree, "", 3);
    TestHost host;
    JobRunner runner(host);
    {
        WaitedAfter never(INT64_MAX / 1000000);
        const size_t before = CReadAhead::FoldersRead();
        // 40 folders of 4 files each; the 39 below the root take two lines.
        const std::string listing = Body(runner.Run(tree.Root(), 1, 1, 1));
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 40 * 4 + 39 * 2);
        EXPECT_EQ(CReadAhead::FoldersRead(), before);
        CFileFind finder;
        Read(finder, tree.Root());
        Read(finder, tree.Path("d0") + "\\");
        EXPECT_FALSE(finder.Planning());
    }
    WaitedAfter always(-1);
    CFileFind finder;
    Read(finder, tree.Root());
    EXPECT_TRUE(finder.Planning());
}

}  // namespace
