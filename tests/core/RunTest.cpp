/*
 * Tests a report job run from start to end: the header block it writes, replacing or appending to
 * an output file that already exists, and the errors for a missing directory, a file given as a
 * directory, and an output that cannot be opened. RunTest lists one scripted directory through
 * ScriptedHost, so its expected bytes are the same on every platform. RunChecks works on a real
 * temporary tree through TestHost. In both, the host is declared before the JobRunner that holds a
 * reference to it. job.Run writes the listing to job.output and returns that file's bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CFileSystem.h"
#include "CEntryText.h"
#include "TestSupport.h"

namespace {

// The error messages append this separator to the directory path, so the expected strings must use
// it too.
const std::string kSep(1, CFileSystem::kSeparator);

// The header that the scripted clock and C:\Data give: two empty lines, asterisks, the time line,
// asterisks, and the directory with one trailing backslash, each line ending in CR LF.
const char kHeader[] =
    "\r\n\r\n*******************\r\n09/12/11 13:05:22 *\r\n*******************\r\nC:\\Data\\\r\n";

class RunTest : public ::testing::Test {
protected:
    ScriptedHost host;
    JobRunner job{host};

    // One file is enough, because every listing here is the header followed by the single line "
    // f.txt".
    void SetUp() override { host.Script("C:\\Data\\", {File("f.txt")}); }
    // Compared word for word with what the host was asked: the output path followed by this fixed
    // text.
    std::string Question() const { return job.output + " exists. Do you want to replace it?"; }
};

TEST_F(RunTest, NewFileBeginsWithTheHeaderBlock) {
    // Style 1 is the tree view, and no question is asked because the scratch folder holds no
    // listing yet.
    EXPECT_EQ(job.Run("C:\\Data", 1), kHeader + CrLf({"    f.txt"}));
    EXPECT_TRUE(job.lastResult);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(RunTest, TrailingSeparatorIsNotDoubled) {
    // The directory is given with its backslash already and list style 0, yet the header still
    // shows "C:\Data\" with one backslash.
    EXPECT_EQ(job.Run("C:\\Data\\", 0), kHeader + CrLf({"    f.txt"}));
}

TEST_F(RunTest, TimestampThatCannotBeConvertedGivesAnEmptyLine) {
    // When the clock cannot be formatted, only the time line of the header is empty and the rest
    // stays the same.
    host.now = CTime(INT64_MAX);
    EXPECT_EQ(
        job.Run("C:\\Data", 1),
        "\r\n\r\n*******************\r\n\r\n*******************\r\nC:\\Data\\\r\n    f.txt\r\n");
}

TEST_F(RunTest, ExistingFileReplacedOnYes) {
    // job.output defaults to scratch's listing.txt, so writing that file first makes the output
    // already exist.
    job.scratch.Text("listing.txt", "old report");
    host.answerYes = true;
    EXPECT_EQ(job.Run("C:\\Data", 1), kHeader + CrLf({"    f.txt"}));
    EXPECT_EQ(host.questions, std::vector<std::string>{Question()});
}

TEST_F(RunTest, ExistingFileAppendedToOnNo) {
    job.scratch.Text("listing.txt", "old report");
    host.answerYes = false;
    // On No, each run appends its header and lines after what the file already holds, so two runs
    // leave two blocks after "old report".
    EXPECT_EQ(job.Run("C:\\Data", 1), "old report" + (kHeader + CrLf({"    f.txt"})));
    EXPECT_EQ(job.Run("C:\\Data", 1),
              "old report" + (kHeader + CrLf({"    f.txt"})) + (kHeader + CrLf({"    f.txt"})));
}

TEST_F(RunTest, AppendDropsOneFinalEndOfFileByte) {
    host.answerYes = false;
    job.scratch.Text("listing.txt", "old\x1a");
    // Only the last end-of-file byte is dropped: "old" followed by one such byte loses it, "old"
    // followed by two keeps one, and a leading one stays.
    EXPECT_EQ(job.Run("C:\\Data", 1), "old" + (kHeader + CrLf({"    f.txt"})));
    job.scratch.Text("listing.txt", "old\x1a\x1a");
    EXPECT_EQ(job.Run("C:\\Data", 1), "old\x1a" + (kHeader + CrLf({"    f.txt"})));
    job.scratch.Text("listing.txt",
                     "\x1a"
                     "old");
    EXPECT_EQ(job.Run("C:\\Data", 1),
              "\x1a"
              "old" +
                  (kHeader + CrLf({"    f.txt"})));
}

TEST_F(RunTest, ReadingStopsAtEachDirectoryBeforeItsLines) {
    job.Run("C:\\Data", 0);
    // At most one enumeration is open at any time, and every open one was closed by the end of the
    // run.
    EXPECT_EQ(host.mostOpenEnumerations, 1);
    EXPECT_EQ(host.openEnumerations, 0);
}

// Checks of the directory, on the real file system.
class RunChecks : public ::testing::Test {
protected:
    TestHost host;
    JobRunner job{host};
    TreeFixture tree;
};

TEST_F(RunChecks, MissingDirectory) {
    std::string missing = tree.Path("missing");
    // tree.Path("missing") is never created, so the walk finds no directory there.
    job.Run(missing, 1);
    EXPECT_FALSE(job.lastResult);
    EXPECT_EQ(host.errors, std::vector<std::string>{missing + kSep + " occurs error!"});
    // A run that fails its checks leaves no output file behind.
    EXPECT_FALSE(CFileSystem::FileExists(job.output.c_str()));
}

TEST_F(RunChecks, FileGivenAsDirectory) {
    tree.File("plain.txt", 3);
    job.Run(tree.Path("plain.txt"), 1);
    EXPECT_FALSE(job.lastResult);
    EXPECT_EQ(host.errors, std::vector<std::string>{tree.Path("plain.txt") + kSep +
                                                    " is not a right directory"});
    EXPECT_FALSE(CFileSystem::FileExists(job.output.c_str()));
}

TEST_F(RunChecks, OutputThatCannotBeOpened) {
    tree.Dir("a directory");
    // The three outputs are a file whose folder does not exist, an existing directory, and an
    // empty path.
    const std::string cases[] = {tree.Path("no such folder/out.txt"), tree.Path("a directory"), ""};
    for (const std::string& output : cases) {
        // The host is shared by all three cases, so its error list is cleared before each one.
        host.errors.clear();
        job.output = output;
        job.Run(tree.Root(), 1);
        EXPECT_FALSE(job.lastResult) << output;
        EXPECT_TRUE(host.questions.empty()) << output;
        EXPECT_EQ(host.errors, std::vector<std::string>{output + " can not be opened!"});
    }
}

// The output inside the listed tree is listed once, under its own name, as it is while the
// listing is written: new or replaced, a file that holds nothing yet; appended to, the old file.
// A file of the same name elsewhere keeps its own size and date.
TEST_F(RunChecks, OutputInsideTheListedTreeIsListedOnceAsItIsBeingWritten) {
    // The real file system stamps a freshly written output with the real current date, not with
    // the scripted clock.
    const std::string today = CEntryText::FormatDateText(CTime::Now()).GetString();
    struct Case {
        const char* name;
        bool exists;
        bool answerYes;
        std::string line;
    } cases[] = {
        {"new", false, true, "    out.txt   ( 0 B, " + today + " )"},
        {"replaced", true, true, "    out.txt   ( 0 B, " + today + " )"},
        {"appended to", true, false, "    out.txt   ( 12 B, 01/01/20 )"},
    };
    for (const Case& c : cases) {
        TreeFixture tree;
        // "other" is 5 bytes, which gives the "( 5 B, ... )" line expected for sub/out.txt in
        // every case.
        tree.File("a.txt", 5).Text("sub/out.txt", "other").Time("sub/out.txt", 1546344000);
        if (c.exists)
            tree.Text("out.txt", "old report\r\n").Time("out.txt", 1577880000);
        TestHost host;
        host.answerYes = c.answerYes;
        JobRunner job(host);
        job.output = tree.Path("out.txt");
        // List view with sizes and dates both switched on.
        const std::string listing = job.Run(tree.Root(), 0, 1, 1);
        EXPECT_TRUE(job.lastResult) << c.name;
        std::vector<std::string> lines;
        // Splits the text on CR LF, so a tail without CR LF is not checked.
        for (size_t pos = 0, end; (end = listing.find("\r\n", pos)) != std::string::npos;
             pos = end + 2) {
            const std::string line = listing.substr(pos, end - pos);
            // No listed line may contain "quorvel-tmp".
            EXPECT_EQ(line.find("quorvel-tmp"), std::string::npos) << c.name << ": " << line;
            if (line.find("out.txt") != std::string::npos)
                lines.push_back(line);
        }
        // The two out.txt lines are sorted so the check does not depend on which of them the
        // listing writes first.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{c.line, "    out.txt   ( 5 B, 01/01/19 )"}))
            << c.name;
    }
}

// Windows cannot open a path past 259 characters with its narrow functions: such a path is
// refused before anything is asked or deleted. Other platforms take it.
TEST_F(RunChecks, LongOutputPath) {
    std::string folder = tree.Path(std::string(100, 'd') + "/" + std::string(100, 'e'));
    std::string output = folder + kSep + std::string(80, 'f') + ".txt";
    // 100 + 1 + 100 + 1 + 80 + 4 = 286 characters come after the root, so the check holds whatever
    // the temporary directory is.
    ASSERT_GT(output.size(), 259u);
    job.output = output;
    // A nonzero kMaxPath marks a platform with the limit. On the other platforms the folder is
    // created so that the long output can really be written.
    if (CFileSystem::kMaxPath != 0) {
        job.Run(tree.Root(), 1);
        EXPECT_FALSE(job.lastResult);
        EXPECT_TRUE(host.questions.empty());
        EXPECT_EQ(host.errors, std::vector<std::string>{output + " can not be opened!"});
    } else {
        tree.Dir(std::string(100, 'd') + "/" + std::string(100, 'e'));
        job.Run(tree.Root(), 1);
        EXPECT_TRUE(job.lastResult);
        EXPECT_TRUE(host.errors.empty());
    }
}

}  // namespace
