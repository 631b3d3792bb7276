#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "CDirectoryReport.h"
#include "CEntryText.h"
#include "COutputFile.h"
#include "TestSupport.h"

// A replaced listing keeps what the old file had that a rename would lose: its mode, owner and
// group, and a symbolic link in its place.

namespace {

const uid_t kNobody = 65534;
const gid_t kNoGroup = 65534;
// A group that neither root's test nor "nobody" belongs to.
const gid_t kOtherGroup = 12345;

struct stat StatOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string LinkText(const std::string& path) {
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof(text));
    return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

bool Replace(const std::string& path, const std::string& listing) {
    COutputFile file;
    return file.Open(path.c_str(), false) && file.IsReplacing() &&
           file.Write(listing.data(), listing.size()) && file.Commit();
}

struct Kept {
    const char* name;
    mode_t mode;
    uid_t owner;  // -1: the test's own
    gid_t group;
};

void PrintTo(const Kept& kept, std::ostream* out) {
    *out << kept.name;
}

class KeepsModeOwnerAndGroup : public ::testing::TestWithParam<Kept> {};

// The mode is set on the replacement as it was, whatever the process's umask would give a new
// file; owner and group are given where the process may give them.
TEST_P(KeepsModeOwnerAndGroup, AfterReplace) {
    const Kept kept = GetParam();
    if ((kept.owner != static_cast<uid_t>(-1) || kept.group != static_cast<gid_t>(-1)) &&
        geteuid() != 0)
        GTEST_SKIP() << "only root gives a file away";
    TreeFixture folder;
    const std::string path = folder.Path("listing.txt");
    folder.Text("listing.txt", "old");
    ASSERT_EQ(chown(path.c_str(), kept.owner, kept.group), 0);
    ASSERT_EQ(chmod(path.c_str(), kept.mode), 0);
    const struct stat before = StatOf(path);
    const mode_t savedMask = umask(022);
    EXPECT_TRUE(Replace(path, "new"));
    umask(savedMask);
    const struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(after.st_mode & 07777, kept.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"listing.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, KeepsModeOwnerAndGroup,
    ::testing::Values(Kept{"Private", 0600, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
                      Kept{"GroupReads", 0640, static_cast<uid_t>(-1), kOtherGroup},
                      Kept{"OthersWrite", 0666, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
                      Kept{"ReadOnly", 0444, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
                      Kept{"OtherOwner", 0640, kNobody, kNoGroup}),
    [](const auto& info) { return std::string(info.param.name); });

// Someone who may not give the replacement the old file's group (he does not belong to it) gets
// his own group on it, which the old group's permission was not meant for: the group's bits
// are left out.
TEST(OutputFile, GroupNotKeptLosesTheGroupsBits) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of a group its owner is not in";
    TreeFixture folder;
    const std::string path = folder.Path("listing.txt");
    folder.Text("listing.txt", "old");
    ASSERT_EQ(chown(folder.Root().c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chown(path.c_str(), kNobody, kOtherGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool dropped =
            setgroups(0, nullptr) == 0 && setgid(kNoGroup) == 0 && setuid(kNobody) == 0;
        _exit(dropped && Replace(path, "new") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const struct stat after = StatOf(path);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNoGroup);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
}

struct Linked {
    const char* name;
    const char* linkText;  // the link at "out/listing.txt"
    bool targetExists;     // "elsewhere/real.txt"
};

void PrintTo(const Linked& linked, std::ostream* out) {
    *out << linked.name;
}

class LinkAtOutput : public ::testing::TestWithParam<Linked> {
protected:
    TreeFixture tree;
    std::string link = tree.Path("out/listing.txt");
    std::string target = tree.Path("elsewhere/real.txt");

    void SetUp() override {
        const Linked linked = GetParam();
        tree.Dir("out").Dir("elsewhere");
        if (linked.targetExists) {
            tree.Text("elsewhere/real.txt", "old");
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        }
        if (std::string(linked.name) == "Chain") {
            ASSERT_EQ(symlink(target.c_str(), tree.Path("elsewhere/hop").c_str()), 0);
        }
        ASSERT_EQ(symlink(linked.linkText, link.c_str()), 0);
    }

    std::vector<std::string> Names(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tree.Path(dir)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The link stays as it was and what it points to takes the listing; the replacement was
// written beside the target, so that the rename stays within one directory and one file system.
TEST_P(LinkAtOutput, StaysALinkToItsTarget) {
    const Linked linked = GetParam();
    const std::vector<std::string> elsewhere = Names("elsewhere");
    {
        COutputFile file;
        ASSERT_TRUE(file.Open(link.c_str(), false));
        EXPECT_EQ(file.IsReplacing(), linked.targetExists);
        EXPECT_EQ(file.FileName(), "real.txt");
        if (linked.targetExists) {
            EXPECT_TRUE(Exists(tree.Path("elsewhere/" + std::string(file.ReplacementName()))));
            EXPECT_TRUE(file.IsReplaced(target.c_str()));
            EXPECT_FALSE(file.IsReplaced(link.c_str()));
        }
        EXPECT_EQ(Names("out"), std::vector<std::string>{"listing.txt"});
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(LinkText(link), linked.linkText);
    EXPECT_EQ(ReadFile(target), "new");
    if (linked.targetExists) {
        EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
    }
    EXPECT_EQ(Names("out"), std::vector<std::string>{"listing.txt"});
    std::vector<std::string> expected = elsewhere;
    if (!linked.targetExists) {
        expected.push_back("real.txt");
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(Names("elsewhere"), expected);
}

// Given up, the old target is as it was, and a target that a dangling link named is not left
// behind.
TEST_P(LinkAtOutput, AbandonedLeavesLinkAndTarget) {
    const Linked linked = GetParam();
    const std::vector<std::string> elsewhere = Names("elsewhere");
    {
        COutputFile file;
        ASSERT_TRUE(file.Open(link.c_str(), false));
        ASSERT_TRUE(file.Write("new", 3));
        file.Abandon();
    }
    EXPECT_EQ(LinkText(link), linked.linkText);
    EXPECT_EQ(Names("elsewhere"), elsewhere);
    EXPECT_EQ(Names("out"), std::vector<std::string>{"listing.txt"});
    if (linked.targetExists) {
        EXPECT_EQ(ReadFile(target), "old");
    }
}

// Appending through the link appends to the target.
TEST_P(LinkAtOutput, AppendGoesToTheTarget) {
    const Linked linked = GetParam();
    COutputFile file;
    ASSERT_TRUE(file.Open(link.c_str(), true));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(LinkText(link), linked.linkText);
    EXPECT_EQ(ReadFile(target), linked.targetExists ? "oldnew" : "new");
}

INSTANTIATE_TEST_SUITE_P(OutputFile, LinkAtOutput,
                         ::testing::Values(Linked{"Relative", "../elsewhere/real.txt", true},
                                           Linked{"Chain", "../elsewhere/hop", true},
                                           Linked{"Dangling", "../elsewhere/real.txt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a listing of a tree that holds both, the link is listed as the link it stays, the target
// as the listing being written, and the replacement beside the target not at all.
TEST(OutputFile, LinkedOutputInsideTheListedTree) {
    TreeFixture tree;
    tree.Text("real/listing.txt", "old report\r\n").Dir("links");
    ASSERT_EQ(symlink("../real/listing.txt", tree.Path("links/link.txt").c_str()), 0);
    TestHost host;
    host.answerYes = true;
    JobRunner job(host);
    job.output = tree.Path("links/link.txt");
    const std::string listing = job.Run(tree.Root(), 0, 1, 1);
    EXPECT_TRUE(job.lastResult);
    const std::string today = CEntryText::FormatDateText(CTime::Now()).GetString();
    EXPECT_EQ(listing.find("quorvel-tmp"), std::string::npos);
    EXPECT_NE(listing.find("\r\n    listing.txt   ( 0 B, " + today + " )\r\n"), std::string::npos);
    EXPECT_NE(listing.find("\r\n    link.txt   ( 19 B, "), std::string::npos);
    EXPECT_EQ(LinkText(tree.Path("links/link.txt")), "../real/listing.txt");
    EXPECT_EQ(ReadFile(tree.Path("real/listing.txt")), listing);
}

// The absolute form of a link, and a link that points at itself, which is no file to write.
TEST(OutputFile, AbsoluteLinkAndLinkLoop) {
    TreeFixture tree;
    tree.Text("real.txt", "old").Dir("out");
    const std::string link = tree.Path("out/listing.txt");
    ASSERT_EQ(symlink(tree.Path("real.txt").c_str(), link.c_str()), 0);
    EXPECT_TRUE(Replace(link, "new"));
    EXPECT_EQ(ReadFile(tree.Path("real.txt")), "new");
    EXPECT_EQ(LinkText(link), tree.Path("real.txt"));

    const std::string loop = tree.Path("loop.txt");
    ASSERT_EQ(symlink("loop.txt", loop.c_str()), 0);
    COutputFile file;
    EXPECT_FALSE(file.Open(loop.c_str(), false));
    EXPECT_EQ(LinkText(loop), "loop.txt");
}

}  // namespace
