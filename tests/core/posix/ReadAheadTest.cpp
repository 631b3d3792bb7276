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
#include <tuple>

#include "CFileFind.h"
#include "ReadAheadWalks.h"

// Directories planned by the walk are read ahead on other threads: what only POSIX shows.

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

const int64_t kWritten = 1316088000;

// What only POSIX can do to a directory after it was read ahead: put a link in its place, take
// away the right to read it.
struct Change {
    const char* name;
    std::function<void(TreeFixture&)> apply;
};

const Change kChanges[] = {
    {"ReplacedByLink",
     [](TreeFixture& t) {
         fs::rename(t.Path("b"), t.Path("gone"));
         fs::create_directory_symlink("other", t.Path("b"));
     }},
    {"MadeUnreadable", [](TreeFixture& t) { chmod(t.Path("b").c_str(), 0); }},
};

void ExpectSameAsWithoutPlan(const Change& change) {
    ExpectSameAsWithoutPlan(change.apply, [](TreeFixture& t) { chmod(t.Path("b").c_str(), 0755); });
}

class ChangedAfterPlan : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedAfterPlan, WalkSeesWhatItWouldWithoutThePlan) {
    ExpectSameAsWithoutPlan(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ChangedAfterPlan, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

// Without privileges a directory made unreadable cannot be opened at all, read ahead or not.
class ReadAheadUnprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0)
            GTEST_SKIP() << "root reads everything; see core_tests_unprivileged";
    }
};

TEST_F(ReadAheadUnprivileged, DirectoryMadeUnreadableIsNotOpened) {
    ExpectSameAsWithoutPlan(kChanges[1]);
}

// While the read-ahead works, a directory the walk reads itself (one it did not plan) has its
// entries looked up on the threads as well, in batches: every entry gets its own facts.
TEST(ReadAhead, DirectoryNotPlannedHasEveryEntryLookedUp) {
    TreeFixture tree;
    tree.File("a/one", 1);
    const int count = 100;
    for (int k = 0; k < count; k++) {
        const std::string name = "big/f" + std::to_string(k);
        tree.File(name, static_cast<uint64_t>(k) * 7 + 1).Time(name, kWritten + k * 86400);
    }
    tree.Dir("big/sub");
    const std::string root = tree.Root();
    std::vector<Reading> readings;
    for (bool plan : {true, false}) {
        CFileFind finder(Eager());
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

    // As few as a user may allow: the walk keeps its share, the threads use what is left.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (rlim_t limit : {48, 24, 16}) {
        struct rlimit low = saved;
        low.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const std::string limited = Body(walks.with.Run(tree.Root(), 1, 1, 1));
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(limited, expected) << limit;
        EXPECT_TRUE(walks.host.failures.empty()) << limit << ": " << walks.host.failures[0];
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

}  // namespace
