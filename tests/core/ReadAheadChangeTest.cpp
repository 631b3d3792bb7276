#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CFileFind.h"
#include "CFileSystem.h"
#include "ReadAheadWalks.h"

// Directories planned by the walk are read ahead on other threads, on every host. Whatever
// happens to them between their reading and the walk's opening them, the walk sees what it
// would have seen without the read-ahead.

namespace {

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

// Below the root: a, b and c hold files, "other" is a directory that can take b's place. No
// directory has subdirectories, so the threads read what was planned and guess nothing. Every
// stamp is set: b's last-write time shows any later change to it, and other's differs from b's.
const int64_t kWritten = 1316088000;

void BuildTree(TreeFixture& tree, const std::string& at = "") {
    tree.File(at + "a/one", 1).File(at + "a/two", 2).File(at + "b/one", 10).File(at + "b/two", 20);
    tree.File(at + "c/one", 100).File(at + "other/x", 1000).File(at + "top", 5);
    for (const char* name : {"a/one", "a/two", "b/one", "b/two", "c/one", "other/x", "a", "b", "c"})
        tree.Time(at + name, kWritten);
    tree.Time(at + "other", kWritten + 86400);
}

void Move(TreeFixture& tree, const std::string& from, const std::string& to) {
    ASSERT_TRUE(MoveEntry(tree.Path(from), tree.Path(to))) << from << " to " << to;
}

std::vector<Reading> ReadPlanned(const std::string& root, const std::vector<std::string>& dirs,
                                 const std::function<void()>& between, bool plan) {
    FoldersRead read;
    CFileFind finder(read.Counting(Eager()));
    Read(finder, root);
    CStringList planned;
    for (const std::string& dir : dirs) planned.AddTail(dir);
    if (plan) {
        EXPECT_TRUE(finder.WantsPlans());
        finder.Plan(planned);
        EXPECT_TRUE(read.Await(dirs.size())) << "the threads read nothing";
    }
    between();
    std::vector<Reading> readings;
    for (const std::string& dir : dirs) readings.push_back(Read(finder, dir));
    finder.Finish();
    return readings;
}

// A change to a, b, c and other where they lie below at.
struct Change {
    const char* name;
    std::function<void(TreeFixture&, const std::string& at)> apply;
};

const Change kChanges[] = {
    {"Removed",
     [](TreeFixture& t, const std::string& at) {
         RemoveFile(t.Path(at + "b/one"));
         RemoveFile(t.Path(at + "b/two"));
         ASSERT_TRUE(RemoveEmptyDirectory(t.Path(at + "b")));
     }},
    {"RenamedAway", [](TreeFixture& t, const std::string& at) { Move(t, at + "b", at + "gone"); }},
    {"ReplacedByAnother",
     [](TreeFixture& t, const std::string& at) {
         Move(t, at + "b", at + "gone");
         Move(t, at + "other", at + "b");
     }},
    {"EntryAdded",
     [](TreeFixture& t, const std::string& at) {
         t.File(at + "b/three", 30).Time(at + "b/three", kWritten);
     }},
    {"EntryRemoved",
     [](TreeFixture& t, const std::string& at) { RemoveFile(t.Path(at + "b/one")); }},
    {"EntryRenamed",
     [](TreeFixture& t, const std::string& at) { Move(t, at + "b/one", at + "b/uno"); }},
    {"Unchanged", [](TreeFixture&, const std::string&) {}},
};

class ChangedAfterRead : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedAfterRead, WalkSeesWhatItWouldWithoutThePlan) {
    const Change& change = GetParam();
    ExpectSameAsWithoutPlan([&](TreeFixture& t) { change.apply(t, ""); });
}

// The same tree below p, which alone is planned: a, b, c and other are the threads' guesses in
// p, read before the change, and confirmed together on the threads when the walk takes p rather
// than checked by the walk one by one. A change made before the walk takes p is seen in b. (p's
// own entries keep the facts looked up when p was read, b's last-write time among them.)
TEST_P(ChangedAfterRead, GuessConfirmedOnTheThreadsSeesTheChange) {
    std::vector<Reading> with, without;
    for (bool plan : {true, false}) {
        TreeFixture tree;
        BuildTree(tree, "p/");
        const std::string root = tree.Root();
        const std::string separator(1, CFileSystem::kSeparator);
        const std::string p = root + "p" + separator;
        FoldersRead read;
        CFileFind finder(read.Counting(Eager()));
        Read(finder, root);
        if (plan) {
            CStringList planned;
            planned.AddTail(p);
            finder.Plan(planned);
            EXPECT_TRUE(read.Await(5)) << "the threads read " << read.Count() << " of 5";
        }
        GetParam().apply(tree, "p/");
        EXPECT_TRUE(Read(finder, p).opened);
        (plan ? with : without).push_back(Read(finder, p + "b" + separator));
        finder.Finish();
    }
    EXPECT_EQ(with, without);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ChangedAfterRead, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

void ExpectSameAsWithoutPlan(const std::function<void(TreeFixture&)>& change,
                             const std::function<void(TreeFixture&)>& restore) {
    std::vector<Reading> with, without;
    for (bool plan : {true, false}) {
        TreeFixture tree;
        BuildTree(tree);
        const std::string root = tree.Root();
        const std::string separator(1, CFileSystem::kSeparator);
        const std::vector<std::string> dirs = {root + "a" + separator, root + "b" + separator,
                                               root + "c" + separator};
        (plan ? with : without) = ReadPlanned(
            root, dirs, [&] { change(tree); }, plan);
        if (restore)
            restore(tree);
    }
    EXPECT_EQ(with, without);
    EXPECT_TRUE(without[0].opened);
    EXPECT_EQ(without[0].entries.size(), 4u);
}
