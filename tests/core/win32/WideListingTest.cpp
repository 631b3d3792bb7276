#include <windows.h>

#include <gtest/gtest.h>

#include "ScriptTree.h"
#include "TestSupport.h"
#include "WideText.h"

// Names of every script and paths of any length, read from the file system and written to the
// listing as UTF-8, byte for byte.

namespace {

// A call of a narrow function would go unnoticed if the ANSI code page held these names.
TEST(WindowsListing, MostNamesLieOutsideTheAnsiCodePage) {
    std::vector<std::string> outside;
    for (const ScriptTree::Name& name : ScriptTree::Names()) {
        const std::wstring wide = Wide(name.text);
        BOOL lost = FALSE;
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
        if (lost)
            outside.push_back(name.script);
    }
    EXPECT_GE(outside.size(), ScriptTree::Names().size() / 2) << "code page " << GetACP();
}

TEST(WindowsListing, NamesOfEveryScriptAndPathsPastTheLimitAreListedWhole) {
    TreeFixture base;
    ScriptTree tree(base.Root());
    ASSERT_GT(Wide(tree.Bottom()).size(), 1000u);
    for (int style : {0, 1}) {
        TestHost host;
        JobRunner job(host);
        const std::string listing = job.Run(tree.Root(), style, 1, 1);
        EXPECT_TRUE(job.lastResult);
        EXPECT_TRUE(host.errors.empty());
        EXPECT_NE(listing.find("\r\n" + tree.Root() + "\r\n"), std::string::npos);
        EXPECT_EQ(Body(listing), CrLf(tree.Body(style))) << "style " << style;
    }
}

// The notices show a path as it was given, whatever its script and length.
TEST(WindowsListing, NoticesCarryThePathAsGiven) {
    TreeFixture base;
    ScriptTree tree(base.Root());
    const std::string deepFolder = tree.Bottom().substr(0, tree.Bottom().rfind('\\') + 1);
    const std::string cases[] = {tree.Root() + "Ωμέγα-missing\\", deepFolder + "日本-missing\\"};
    for (const std::string& missing : cases) {
        TestHost host;
        JobRunner job(host);
        job.Run(missing, 1);
        EXPECT_FALSE(job.lastResult);
        EXPECT_EQ(host.errors, std::vector<std::string>{missing + " occurs error!"});
    }
    TestHost host;
    JobRunner job(host);
    job.Run(tree.Bottom(), 1);
    EXPECT_EQ(host.errors, std::vector<std::string>{tree.Bottom() + "\\ is not a right directory"});
}

// An output file deep in the tree, named in another script, is written and replaced there.
TEST(WindowsListing, OutputFileOfAnyNameAndDepth) {
    TreeFixture base;
    ScriptTree tree(base.Root());
    TreeFixture listed;
    listed.File("a.txt");
    const std::string deepFolder = tree.Bottom().substr(0, tree.Bottom().rfind('\\') + 1);
    TestHost host;
    JobRunner job(host);
    job.output = deepFolder + "Отчёт 日本 😀.txt";
    const std::string first = job.Run(listed.Root(), 1);
    EXPECT_TRUE(job.lastResult);
    EXPECT_EQ(Body(first), CrLf({"    a.txt"}));
    job.Run(listed.Root(), 1);
    EXPECT_EQ(host.questions,
              std::vector<std::string>{job.output + " exists. Do you want to replace it?"});
    EXPECT_TRUE(host.errors.empty());
}

// A path too long even for the long form fails the existence probe as it fails the open: it is
// refused without a question, and nothing is deleted for it.
TEST(WindowsListing, OutputPathTooLongForTheSystemIsRefused) {
    TreeFixture listed;
    listed.File("a.txt");
    std::string output = listed.Root();
    while (output.size() < 40000) output += std::string(200, 'o') + "\\";
    output += "out.txt";
    TestHost host;
    JobRunner job(host);
    job.output = output;
    job.Run(listed.Root(), 1);
    EXPECT_FALSE(job.lastResult);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.errors, std::vector<std::string>{output + " can not be opened!"});
}

}  // namespace
