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

void BuildTree(TreeFixture& tree) {
    tree.File("a/one", 1).File("a/two", 2).File("b/one", 10).File("b/two", 20);
    tree.File("c/one", 100).File("other/x", 1000).File("top", 5);
    for (const char* name : {"a/one", "a/two", "b/one", "b/two", "c/one", "other/x", "a", "b", "c"})
        tree.Time(name, kWritten);
    tree.Time("other", kWritten + 86400);
}

void Move(TreeFixture& tree, const char* from, const char* to) {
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

struct Change {
    const char* name;
    std::function<void(TreeFixture&)> apply;
};

const Change kChanges[] = {
    {"Removed",
     [](TreeFixture& t) {
         RemoveFile(t.Path("b/one"));
         RemoveFile(t.Path("b/two"));
         ASSERT_TRUE(RemoveEmptyDirectory(t.Path("b")));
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

class ChangedAfterRead : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedAfterRead, WalkSeesWhatItWouldWithoutThePlan) {
    ExpectSameAsWithoutPlan(GetParam().apply);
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
