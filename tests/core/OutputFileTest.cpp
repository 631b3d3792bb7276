#include <gtest/gtest.h>

#include "CFileSystem.h"
#include "COutputFile.h"
#include "TreeFixture.h"

namespace {

// ".report.txt.quorvel-tmp-" and six letters or digits.
bool IsReplacementName(const std::string& name) {
    const std::string start = ".report.txt.quorvel-tmp-";
    if (name.size() != start.size() + 6 || name.compare(0, start.size(), start) != 0)
        return false;
    for (size_t i = start.size(); i < name.size(); i++) {
        const char c = name[i];
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// The replacement is written beside the old file, which stays untouched meanwhile, under a
// name that tells whose it is; it is gone once it has taken the old file's place or been given
// up.
TEST(OutputFile, ReplacementIsWrittenBesideTheOldFile) {
    TreeFixture folder;
    for (bool commit : {false, true}) {
        folder.Text("report.txt", "old");
        COutputFile file;
        ASSERT_TRUE(file.Open(folder.Path("report.txt").c_str(), false));
        ASSERT_TRUE(file.IsReplacing());
        const std::string name(file.ReplacementName());
        EXPECT_TRUE(IsReplacementName(name)) << name;
        EXPECT_TRUE(Exists(folder.Path(name)));
        EXPECT_TRUE(file.IsReplacement(folder.Path(name).c_str()));
        EXPECT_TRUE(file.IsReplaced(folder.Path("report.txt").c_str()));
        EXPECT_FALSE(file.IsReplaced(folder.Path(name).c_str()));
        ASSERT_TRUE(file.Write("new listing", 11));
        EXPECT_EQ(ReadFile(folder.Path("report.txt")), "old");
        if (commit)
            EXPECT_TRUE(file.Commit());
        else
            file.Abandon();
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"report.txt"});
        EXPECT_EQ(ReadFile(folder.Path("report.txt")), commit ? "new listing" : "old");
    }
}

// A long name is cut in the replacement's name, so that the name stays within what file
// systems take.
TEST(OutputFile, LongNameIsShortenedInTheReplacementsName) {
    TreeFixture folder;
    const std::string name = std::string(200, 'n') + ".txt";
    folder.Text(name, "old");
    COutputFile file;
    ASSERT_TRUE(file.Open(folder.Path(name).c_str(), false));
    const std::string replacement(file.ReplacementName());
    EXPECT_EQ(replacement.substr(0, 101), "." + std::string(100, 'n'));
    EXPECT_LT(replacement.size(), 130u);
}

// Where the platform limits the length of paths, a replacement's path fits wherever the output's
// does: the output's name is then left out of it.
TEST(OutputFile, ReplacementFitsWhereTheOutputFits) {
    TreeFixture folder;
    const size_t limit = CFileSystem::kMaxPath ? CFileSystem::kMaxPath : 259;
    const std::string name(limit - folder.Root().size(), 'n');
    folder.Text(name, "old");
    COutputFile file;
    ASSERT_TRUE(file.Open(folder.Path(name).c_str(), false));
    if (CFileSystem::kMaxPath) {
        EXPECT_LE(folder.Root().size() + file.ReplacementName().size(), CFileSystem::kMaxPath);
    }
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile(folder.Path(name)), "new");
}

// Nothing that was not committed stays: a new file is removed, appended bytes are cut off.
TEST(OutputFile, DestroyedUncommittedIsAbandoned) {
    TreeFixture folder;
    folder.Text("old.txt", "old");
    {
        COutputFile created, appended;
        ASSERT_TRUE(created.Open(folder.Path("new.txt").c_str(), false));
        ASSERT_TRUE(appended.Open(folder.Path("old.txt").c_str(), true));
        EXPECT_FALSE(created.IsReplacing());
        EXPECT_TRUE(created.Write("abc", 3));
        EXPECT_TRUE(appended.Write("abc", 3));
        EXPECT_TRUE(Exists(folder.Path("new.txt")));
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(ReadFile(folder.Path("old.txt")), "old");
}

}  // namespace
