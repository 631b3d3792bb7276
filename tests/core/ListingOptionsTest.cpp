/*
 * Drives CDirectoryReport through JobRunner over ScriptedHost trees and compares the exact body
 * written for each mix of totals, depth limit, exclude patterns and sort order. Each OptionCase
 * names a tree script, a style, size and time flags, a setter for ReportOptions and the expected
 * lines. ExpectCase runs one row and also checks the host's record of enumerations and directories
 * opened. Four tables feed four parameterised suites, while plain TESTs cover the defaults, an
 * unreadable directory and WalkTree called without the closing totals line.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

// Totals, depth, excludes and order, on scripted trees, exactly as the listing writes them.

namespace {

// Below R:\, totals that differ at every depth, and a link to a directory:
//   f1 (10 B), A, L (a link to a directory), f2 (5 B)
//   A: g (100 B), B
//   A\B: h (1000 B), i (1 B), C (empty)
void ScriptDeepTree(ScriptedHost& host) {
    ScriptedEntry link = Dir("L", Noon(2020, 3, 3));
    link.isLink = true;
    host.Script("R:\\", {File("f1", 10, Noon(2020, 1, 1)), Dir("A", Noon(2020, 2, 2)), link,
                         File("f2", 5, Noon(2020, 4, 4))});
    host.Script("R:\\A\\", {File("g", 100, Noon(2020, 5, 5)), Dir("B", Noon(2020, 6, 6))});
    host.Script("R:\\A\\B\\", {File("h", 1000, Noon(2020, 7, 7)), File("i", 1, Noon(2020, 8, 8)),
                               Dir("C", Noon(2020, 9, 9))});
    // C is scripted empty, so it still counts as a directory with zero files and 0 B.
    host.Script("R:\\A\\B\\C\\", {});
    host.Script("R:\\L\\", {File("never")});
}

// One directory S:\ whose entries tie and differ in size, date and name ("\xC3\xA9" is é); z and
// y hold one file each, x is a link.
void ScriptFlatTree(ScriptedHost& host) {
    ScriptedEntry link = Dir("x", Noon(2020, 1, 6));
    link.isLink = true;
    // The ties are deliberate: a and b share 5 B, a and é share the date Jan 3, and C and a2 share
    // Jan 1. They let the sort rows show how equal keys are ordered.
    host.Script("S:\\", {File("b", 5, Noon(2020, 1, 2)), Dir("z", Noon(2020, 1, 5)),
                         File("a", 5, Noon(2020, 1, 3)), File("C", 9, Noon(2020, 1, 1)),
                         Dir("y", Noon(2020, 1, 7)), File("\xC3\xA9", 1, Noon(2020, 1, 3)),
                         File("a2", 0, Noon(2020, 1, 1)), link});
    host.Script("S:\\z\\", {File("big", 100)});
    host.Script("S:\\y\\", {File("small", 1)});
}

// One row of a suite. Style 0 gives the flat list with full directory paths and 1 the tree with
// connectors, as the expected bodies show.
struct OptionCase {
    const char* name;
    void (*script)(ScriptedHost&);
    int style;
    // Nonzero size or time adds that value inside each line's parentheses. For example,
    // SingularAndSizeOnly writes a file as "( 10 B, )".
    int size, time;
    std::function<void(ReportOptions&)> setUp;
    std::vector<std::string> body;
    // The directories read, in order; not checked when empty.
    std::vector<std::string> opened;
};

// gtest names each instance after the row, so names must be unique within a suite and made only of
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<OptionCase>& info) {
    return info.param.name;
}

std::function<void(ReportOptions&)> WithTotals() {
    return [](ReportOptions& job) { job.totals = true; };
}

// Every helper returns a setter that captures its arguments by value, so it outlives the call.
// Totals default to off, so each row states them.
std::function<void(ReportOptions&)> Depth(int levels, bool totals = false) {
    return [=](ReportOptions& job) {
        job.maxDepth = levels;
        job.totals = totals;
    };
}

std::function<void(ReportOptions&)> Exclude(std::vector<std::string> patterns,
                                            bool totals = false) {
    return [=](ReportOptions& job) {
        // Patterns are appended to whatever excludes the options already hold, each made into a
        // CString.
        for (const std::string& pattern : patterns) job.excludes.emplace_back(pattern);
        job.totals = totals;
    };
}

std::function<void(ReportOptions&)> Sort(ReportSort sort, bool reverse = false,
                                         bool totals = false) {
    return [=](ReportOptions& job) {
        // Reversing flips the whole order, ties included. For example, Size gives C, a, b, é, a2,
        // and reversed gives a2, é, b, a, C.
        job.sort = sort;
        job.reverse = reverse;
        job.totals = totals;
    };
}

const std::vector<std::string> kDeepTreeRead = {"R:\\", "R:\\A\\", "R:\\A\\B\\", "R:\\A\\B\\C\\"};

// A directory's totals count everything below it. A holds g, h and i, so 3 files and 100+1000+1 =
// 1,101 B. The last line adds f1 and f2 for 1,116 B and counts L, A, B and C as 4 directories.
// Files are listed before subdirectories whatever the scripted order, and SingularAndSizeOnly
// shows "1 file" in the singular.
const OptionCase kTotalsCases[] = {
    {"TreeWithoutAnnotations",
     ScriptDeepTree,
     1,
     0,
     0,
     WithTotals(),
     {"|   f1", "|   f2", "|   ", "|---A   ( 3 files, 1,101 B )", "|   |   g", "|   |   ",
      "|   |___B   ( 2 files, 1,001 B )", "|       |   h", "|       |   i", "|       |   ",
      "|       |___C   ( 0 files, 0 B )", "|   ", "|___L   ( 0 files, 0 B )",
      "4 directories, 5 files, 1,116 B"},
     // Every directory is read once, links never: the listing takes them from the first pass.
     kDeepTreeRead},
    {"TreeWithSizeAndDate",
     ScriptDeepTree,
     1,
     1,
     1,
     WithTotals(),
     {"|   f1   ( 10 B, 01/01/20 )", "|   f2   ( 5 B, 04/04/20 )", "|   ",
      "|---A   ( 3 files, 1,101 B, 02/02/20 )", "|   |   g   ( 100 B, 05/05/20 )", "|   |   ",
      "|   |___B   ( 2 files, 1,001 B, 06/06/20 )", "|       |   h   ( 1,000 B, 07/07/20 )",
      "|       |   i   ( 1 B, 08/08/20 )", "|       |   ",
      "|       |___C   ( 0 files, 0 B, 09/09/20 )", "|   ", "|___L   ( 0 files, 0 B, 03/03/20 )",
      "4 directories, 5 files, 1,116 B"},
     kDeepTreeRead},
    {"ListWithDate",
     ScriptDeepTree,
     0,
     0,
     1,
     WithTotals(),
     {"    f1   ( 01/01/20 )", "    f2   ( 04/04/20 )", "    ",
      "R:\\A\\   ( 3 files, 1,101 B, 02/02/20 )", "    g   ( 05/05/20 )", "    ",
      "R:\\A\\B\\   ( 2 files, 1,001 B, 06/06/20 )", "    h   ( 07/07/20 )", "    i   ( 08/08/20 )",
      "    ", "R:\\A\\B\\C\\   ( 0 files, 0 B, 09/09/20 )", "    ",
      "R:\\L\\   ( 0 files, 0 B, 03/03/20 )", "4 directories, 5 files, 1,116 B"},
     kDeepTreeRead},
    {"SingularAndSizeOnly",
     ScriptDeepTree,
     0,
     1,
     0,
     Exclude({"h", "C"}, true),
     {"    f1   ( 10 B, )", "    f2   ( 5 B, )", "    ", "R:\\A\\   ( 2 files, 101 B )",
      "    g   ( 100 B, )", "    ", "R:\\A\\B\\   ( 1 file, 1 B )", "    i   ( 1 B, )", "    ",
      "R:\\L\\   ( 0 files, 0 B )", "3 directories, 4 files, 116 B"},
     {"R:\\", "R:\\A\\", "R:\\A\\B\\"}},
    {"EmptyRoot",
     [](ScriptedHost& host) { host.Script("R:\\", {}); },
     1,
     1,
     1,
     WithTotals(),
     {"0 directories, 0 files, 0 B"},
     {"R:\\"}},
};

// The depth limit also bounds what is read: OneLevel opens only R:\. OneLevelWithTotals still
// opens every directory in kDeepTreeRead to count it.
const OptionCase kDepthCases[] = {
    {"OneLevel",
     ScriptDeepTree,
     1,
     0,
     0,
     Depth(1),
     {"|   f1", "|   f2", "|   ", "|---A", "|   ", "|___L"},
     {"R:\\"}},
    {"TwoLevels",
     ScriptDeepTree,
     1,
     0,
     0,
     Depth(2),
     {"|   f1", "|   f2", "|   ", "|---A", "|   |   g", "|   |   ", "|   |___B", "|   ", "|___L"},
     {"R:\\", "R:\\A\\"}},
    // The totals still count what lies below the last level listed.
    {"OneLevelWithTotals",
     ScriptDeepTree,
     1,
     0,
     0,
     Depth(1, true),
     {"|   f1", "|   f2", "|   ", "|---A   ( 3 files, 1,101 B )", "|   ",
      "|___L   ( 0 files, 0 B )", "4 directories, 5 files, 1,116 B"},
     kDeepTreeRead},
    {"ListTwoLevels",
     ScriptDeepTree,
     0,
     0,
     1,
     Depth(2),
     {"    f1   ( 01/01/20 )", "    f2   ( 04/04/20 )", "    ", "R:\\A\\   ( 02/02/20 )",
      "    g   ( 05/05/20 )", "    ", "R:\\A\\B\\   ( 06/06/20 )", "    ",
      "R:\\L\\   ( 03/03/20 )"},
     {"R:\\", "R:\\A\\"}},
    {"DeeperThanTheTree",
     ScriptDeepTree,
     0,
     0,
     0,
     Depth(9),
     {"    f1", "    f2", "    ", "R:\\A\\", "    g", "    ", "R:\\A\\B\\", "    h", "    i",
      "    ", "R:\\A\\B\\C\\", "    ", "R:\\L\\"},
     kDeepTreeRead},
};

const OptionCase kExcludeCases[] = {
    {"File",
     ScriptDeepTree,
     1,
     0,
     0,
     Exclude({"h"}, true),
     {"|   f1", "|   f2", "|   ", "|---A   ( 2 files, 101 B )", "|   |   g", "|   |   ",
      "|   |___B   ( 1 file, 1 B )", "|       |   i", "|       |   ",
      "|       |___C   ( 0 files, 0 B )", "|   ", "|___L   ( 0 files, 0 B )",
      "4 directories, 4 files, 116 B"},
     kDeepTreeRead},
    // Not listed, not entered, not counted.
    {"Directory",
     ScriptDeepTree,
     1,
     0,
     0,
     Exclude({"B"}, true),
     {"|   f1", "|   f2", "|   ", "|---A   ( 1 file, 100 B )", "|       g", "|   ",
      "|___L   ( 0 files, 0 B )", "2 directories, 3 files, 115 B"},
     {"R:\\", "R:\\A\\"}},
    {"SeveralPatterns",
     ScriptDeepTree,
     1,
     0,
     0,
     Exclude({"f?", "[LB]"}),
     {"|   ", "|___A", "        g"},
     {"R:\\", "R:\\A\\"}},
    {"NothingMatches",
     ScriptDeepTree,
     0,
     0,
     0,
     Exclude({"*.none", "a", "[]"}),
     {"    f1", "    f2", "    ", "R:\\A\\", "    g", "    ", "R:\\A\\B\\", "    h", "    i",
      "    ", "R:\\A\\B\\C\\", "    ", "R:\\L\\"},
     kDeepTreeRead},
    {"Everything",
     ScriptDeepTree,
     1,
     0,
     0,
     Exclude({"*"}, true),
     {"0 directories, 0 files, 0 B"},
     {"R:\\"}},
};

// The flat tree's subdirectories in the list view, in a given order, without annotations.
std::vector<std::string> FlatBody(std::vector<std::string> files, std::string subdirs) {
    std::vector<std::string> body;
    for (const std::string& file : files) body.push_back("    " + file);
    // Each subdirectory letter adds a blank separator and the full path. z and y then add their
    // single file, while x, the link, adds nothing because it is not entered.
    for (char subdir : subdirs) {
        body.push_back("    ");
        body.push_back(std::string("S:\\") + subdir + "\\");
        if (subdir == 'z')
            body.push_back("    big");
        if (subdir == 'y')
            body.push_back("    small");
    }
    return body;
}

const std::string kE = "\xC3\xA9";

// Ties on the key fall back to byte order of names. With Size, a comes before b (both 5 B). With
// Date, newest first, a comes before é (both Jan 3) and C before a2 (both Jan 1). Directories sort
// among themselves after the files: by date y (Jan 7), x, z. With totals, z (100 B), y, x. The
// empty opened list leaves the read order unchecked.
const OptionCase kSortCases[] = {
    {"None",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kNone),
     FlatBody({"b", "a", "C", kE, "a2"}, "zyx"),
     {}},
    {"NoneReversed",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kNone, true),
     FlatBody({"a2", kE, "C", "a", "b"}, "xyz"),
     {}},
    // Byte order: capitals before small letters, UTF-8 after ASCII.
    {"Name",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kName),
     FlatBody({"C", "a", "a2", "b", kE}, "xyz"),
     {}},
    {"NameReversed",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kName, true),
     FlatBody({kE, "b", "a2", "a", "C"}, "zyx"),
     {}},
    // Without totals, directories have no size: they go by name.
    {"Size",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kSize),
     FlatBody({"C", "a", "b", kE, "a2"}, "xyz"),
     {}},
    {"SizeReversed",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kSize, true),
     FlatBody({"a2", kE, "b", "a", "C"}, "zyx"),
     {}},
    {"Date",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kDate),
     FlatBody({"a", kE, "b", "C", "a2"}, "yxz"),
     {}},
    {"DateReversed",
     ScriptFlatTree,
     0,
     0,
     0,
     Sort(ReportSort::kDate, true),
     FlatBody({"a2", "C", "b", kE, "a"}, "zxy"),
     {}},
    {"SizeWithTotals",
     ScriptFlatTree,
     0,
     1,
     0,
     Sort(ReportSort::kSize, false, true),
     {"    C   ( 9 B, )", "    a   ( 5 B, )", "    b   ( 5 B, )", "    " + kE + "   ( 1 B, )",
      "    a2   ( 0 B, )", "    ", "S:\\z\\   ( 1 file, 100 B )", "    big   ( 100 B, )", "    ",
      "S:\\y\\   ( 1 file, 1 B )", "    small   ( 1 B, )", "    ", "S:\\x\\   ( 0 files, 0 B )",
      "3 directories, 7 files, 121 B"},
     {}},
    // The last subdirectory in the new order gets the closing connector.
    {"NameInTheTree",
     ScriptFlatTree,
     1,
     0,
     0,
     Sort(ReportSort::kName),
     {"|   C", "|   a", "|   a2", "|   b", "|   " + kE, "|   ", "|---x", "|   ", "|---y",
      "|       small", "|   ", "|___z", "        big"},
     {}},
};

// The four fixtures exist only to give each table its own suite name; all of them run ExpectCase.
class Totals : public ::testing::TestWithParam<OptionCase> {};
class MaxDepth : public ::testing::TestWithParam<OptionCase> {};
class Excludes : public ::testing::TestWithParam<OptionCase> {};
class Sorting : public ::testing::TestWithParam<OptionCase> {};

void ExpectCase(const OptionCase& c) {
    ScriptedHost host;
    c.script(host);
    JobRunner job(host);
    job.setUp = c.setUp;
    // The flat tree is listed from S:\, and any other script from R:\.
    const std::string root = c.script == ScriptFlatTree ? "S:\\" : "R:\\";
    EXPECT_EQ(Body(job.Run(root, c.style, c.size, c.time)), CrLf(c.body));
    EXPECT_TRUE(job.lastResult);
    // The host's peak count of open enumerations must be exactly 1, so the walk opened one and
    // never held two at once.
    EXPECT_EQ(host.mostOpenEnumerations, 1);
    // The walk told the enumeration beforehand of every directory it opened below the listed
    // one, in the order it opened them, and of nothing it did not open.
    EXPECT_EQ(host.unplannedOpens, std::vector<std::string>{});
    EXPECT_EQ(host.planned, std::deque<std::string>{});
    // Rows that leave opened empty, the sort rows, skip the check of read order.
    if (!c.opened.empty()) {
        EXPECT_EQ(host.opened, c.opened);
    }
}

TEST_P(Totals, WritesTheExactBody) {
    ExpectCase(GetParam());
}
TEST_P(MaxDepth, WritesTheExactBody) {
    ExpectCase(GetParam());
}
TEST_P(Excludes, WritesTheExactBody) {
    ExpectCase(GetParam());
}
TEST_P(Sorting, WritesTheExactBody) {
    ExpectCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Options, Totals, ::testing::ValuesIn(kTotalsCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Options, MaxDepth, ::testing::ValuesIn(kDepthCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Options, Excludes, ::testing::ValuesIn(kExcludeCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Options, Sorting, ::testing::ValuesIn(kSortCases), CaseName);

// The defaults of the new options leave the listing of old exactly as it was.
TEST(Options, DefaultsChangeNothing) {
    // Both styles are run, with size and time on, so annotations are compared too.
    for (int style : {0, 1}) {
        ScriptedHost plain, defaults;
        ScriptDeepTree(plain);
        ScriptDeepTree(defaults);
        JobRunner first(plain), second(defaults);
        // Setting the options to text, no sort and depth 0 must give the same whole output as
        // leaving them untouched, not just the same body.
        second.setUp = [](ReportOptions& job) {
            job.format = ReportFormat::kText;
            job.sort = ReportSort::kNone;
            job.maxDepth = 0;
        };
        EXPECT_EQ(first.Run("R:\\", style, 1, 1), second.Run("R:\\", style, 1, 1));
    }
}

// A directory that cannot be read counts as empty and is still a directory.
TEST(Options, UnreadableDirectoryInTheTotals) {
    ScriptedHost host;
    host.Script("R:\\", {Dir("locked"), File("f", 3)});
    JobRunner job(host);
    job.setUp = WithTotals();
    EXPECT_EQ(Body(job.Run("R:\\", 1)),
              CrLf({"|   f", "|   ", "|___locked   ( 0 files, 0 B )", "1 directory, 1 file, 3 B"}));
}

// The walk alone writes the body, with totals in its lines but without the line of totals.
TEST(Options, WalkAloneWritesNoTotalsLine) {
    ScriptedHost host;
    ScriptDeepTree(host);
    TreeFixture scratch;
    CTextStream out;
    ASSERT_TRUE(out.Open(scratch.Path("o.txt").c_str(), "w"));
    CDirectoryReport job(host);
    job.m_pOutput = &out;
    job.m_options.totals = true;
    job.WalkTree("R:\\", CString());
    out.Commit();
    // These are TreeWithoutAnnotations' lines without its last one, the totals line that only the
    // full run writes.
    EXPECT_EQ(
        ReadFile(scratch.Path("o.txt")),
        CrLf({"|   f1", "|   f2", "|   ", "|---A   ( 3 files, 1,101 B )", "|   |   g", "|   |   ",
              "|   |___B   ( 2 files, 1,001 B )", "|       |   h", "|       |   i", "|       |   ",
              "|       |___C   ( 0 files, 0 B )", "|   ", "|___L   ( 0 files, 0 B )"}));
}

}  // namespace
