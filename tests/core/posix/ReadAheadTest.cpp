#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "CFileFind.h"
#include "ReadAheadWalks.h"

// Directories planned by the walk are read ahead on other threads. Whatever happens to them
// between the plan and the walk's opening them, the walk sees what it would have seen without
// the read-ahead.

namespace {

namespace fs = std::filesystem;

typedef std::tuple<std::string, bool, bool, uint64_t, int64_t> Entry;

struct Reading {
    bool opened = false;
    std::vector<Entry> entries;
    bool operator==(const Reading& other) const {
        return opened == other.opened && entries == other.entries;
    }
};

std::ostream& operator<<(std::ostream& out, const Reading& reading) {
    out << (reading.opened ? "opened:" : "not opened");
    for (const Entry& e : reading.entries)
        out << " " << std::get<0>(e) << (std::get<1>(e) ? "/" : "") << (std::get<2>(e) ? "@" : "")
            << "," << std::get<3>(e) << "," << std::get<4>(e);
    return out;
}

Reading Read(CFileFind& finder, const std::string& directory) {
    Reading reading;
    reading.opened = finder.Open(CString(directory), true, true);
    CDirectoryEntry entry;
    while (reading.opened && finder.Next(entry))
        reading.entries.emplace_back(std::string(entry.name), entry.isDirectory, entry.isLink,
                                     entry.length, entry.lastWrite.GetTime());
    if (reading.opened)
        finder.Close();
    return reading;
}

// Below the root: a, b and c hold files (b a subdirectory too), "other" is a directory that can
// take b's place.
const int64_t kWritten = 1316088000;

void BuildTree(TreeFixture& tree) {
    tree.File("a/one", 1).File("a/two", 2).File("b/one", 10).File("b/two", 20).Dir("b/sub");
    tree.File("c/one", 100).File("other/x", 1000).File("top", 5);
    for (const char* name : {"a/one", "a/two", "b/one", "b/two", "b/sub", "c/one", "other/x"})
        tree.Time(name, kWritten);
}

// Every way a planned directory can change; in each, the directories planned are read once
// with the plan and once by a walk that never planned.
struct Change {
    const char* name;
    std::function<void(TreeFixture&)> apply;
};

const Change kChanges[] = {
    {"Removed", [](TreeFixture& t) { fs::remove_all(t.Path("b")); }},
    {"RenamedAway", [](TreeFixture& t) { fs::rename(t.Path("b"), t.Path("gone")); }},
    {"ReplacedByAnother",
     [](TreeFixture& t) {
         fs::rename(t.Path("b"), t.Path("gone"));
         fs::rename(t.Path("other"), t.Path("b"));
     }},
    {"ReplacedByLink",
     [](TreeFixture& t) {
         fs::rename(t.Path("b"), t.Path("gone"));
         fs::create_directory_symlink("other", t.Path("b"));
     }},
    {"EntryAdded", [](TreeFixture& t) { t.File("b/three", 30).Time("b/three", kWritten); }},
    {"EntryRemoved", [](TreeFixture& t) { fs::remove(t.Path("b/one")); }},
    {"EntryRenamed", [](TreeFixture& t) { fs::rename(t.Path("b/one"), t.Path("b/uno")); }},
    {"MadeUnreadable", [](TreeFixture& t) { chmod(t.Path("b").c_str(), 0); }},
    {"Unchanged", [](TreeFixture&) {}},
};

std::string ChangeName(const ::testing::TestParamInfo<Change>& info) {
    return info.param.name;
}

std::vector<Reading> ReadPlanned(const std::string& root, const std::vector<std::string>& dirs,
                                 const std::function<void()>& between, bool plan) {
    EagerReadAhead eager;
    CFileFind finder;
    Read(finder, root);
    CStringList planned;
    for (const std::string& dir : dirs) planned.AddTail(dir);
    if (plan)
        finder.Plan(planned);
    // Time for the threads to read what was planned, so that the change comes after.
    std::this_thread::sleep_for(std::chrono::milliseconds(plan ? 100 : 0));
    between();
    std::vector<Reading> readings;
    for (const std::string& dir : dirs) readings.push_back(Read(finder, dir));
    finder.Finish();
    return readings;
}

void ExpectSameAsWithoutPlan(const Change& change) {
    std::vector<Reading> with, without;
    for (bool plan : {true, false}) {
        TreeFixture tree;
        BuildTree(tree);
        const std::string root = tree.Root();
        const std::vector<std::string> dirs = {root + "a/", root + "b/", root + "b/sub/",
                                               root + "c/"};
        (plan ? with : without) = ReadPlanned(
            root, dirs, [&] { change.apply(tree); }, plan);
        chmod(tree.Path("b").c_str(), 0755);
    }
    EXPECT_EQ(with, without);
    EXPECT_TRUE(without[0].opened);
}

class ChangedAfterPlan : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedAfterPlan, WalkSeesWhatItWouldWithoutThePlan) {
    ExpectSameAsWithoutPlan(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ChangedAfterPlan, ::testing::ValuesIn(kChanges), ChangeName);

// Without privileges a directory made unreadable cannot be opened at all, read ahead or not.
class ReadAheadUnprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0)
            GTEST_SKIP() << "root reads everything; see core_tests_unprivileged";
    }
};

TEST_F(ReadAheadUnprivileged, DirectoryMadeUnreadableIsNotOpened) {
    ExpectSameAsWithoutPlan(kChanges[7]);
}

// While the read-ahead works, a directory the walk reads itself (one it did not plan) has its
// entries looked up on the threads as well, in batches: every entry gets its own facts.
TEST(ReadAhead, DirectoryNotPlannedHasEveryEntryLookedUp) {
    TreeFixture tree;
    BuildTree(tree);
    const int count = 100;
    for (int k = 0; k < count; k++) {
        const std::string name = "big/f" + std::to_string(k);
        tree.File(name, static_cast<uint64_t>(k) * 7 + 1).Time(name, kWritten + k * 86400);
    }
    tree.Dir("big/sub");
    const std::string root = tree.Root();
    std::vector<Reading> readings;
    for (bool plan : {true, false}) {
        EagerReadAhead eager;
        CFileFind finder;
        Read(finder, root);
        if (plan) {
            CStringList planned;
            planned.AddTail(root + "a/");
            finder.Plan(planned);
        }
        readings.push_back(Read(finder, root + "big/"));
        finder.Finish();
    }
    EXPECT_EQ(readings[0], readings[1]);
    ASSERT_EQ(readings[1].entries.size(), count + 3u);
}

// A chain deeper than any path may be long, a file and an empty sibling on every level: what
// lies beyond the path limit is left to the walk, the rest read ahead, the listing whole.
TEST(ReadAhead, ChainDeeperThanPathMax) {
    TreeFixture tree;
    const int depth = 1500;
    int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; level++) {
        ASSERT_EQ(mkdirat(fd, "level", 0755), 0);
        ASSERT_EQ(mkdirat(fd, "z", 0755), 0);
        close(openat(fd, "f", O_WRONLY | O_CREAT, 0644));
        const int child = openat(fd, "level", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
    }
    close(fd);
    BothWalks walks;
    const std::string expected = Body(walks.without.Run(tree.Root(), 0));
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 5 * depth);
    EXPECT_EQ(Body(walks.with.Run(tree.Root(), 0)), expected);
}

size_t OpenDescriptors() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        count++;
    }
    return count;
}

// The threads keep directories open for the subdirectories they guess: once the walk is over,
// none of them is left open, and a low limit on open files changes nothing in the listing.
TEST(ReadAhead, DescriptorsWithinTheLimitAndGivenBack) {
    TreeFixture tree;
    BuildBushyTree(tree, "", 5);
    BothWalks walks;
    const std::string expected = Body(walks.without.Run(tree.Root(), 1, 1, 1));
    const size_t before = OpenDescriptors();
    EXPECT_EQ(Body(walks.with.Run(tree.Root(), 1, 1, 1)), expected);
    EXPECT_EQ(OpenDescriptors(), before);

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 48;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string limited = Body(walks.with.Run(tree.Root(), 1, 1, 1));
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(limited, expected);
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
