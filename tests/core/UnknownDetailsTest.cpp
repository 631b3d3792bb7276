#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CComparison.h"
#include "TestSupport.h"

// Entries whose size and date could not be looked up (a folder that may be read but not
// searched, an I/O error, an entry gone meanwhile): listed by name with the unknown marked, never
// as zeros; each told once; the run incomplete; a comparison sees nothing changed in them.

namespace {

const char kRoot[] = "C:\\Data\\";
const char kReason[] = "Access is denied";

// f.txt and Sub have unknown details when broken, and are known (10 B on 09/02/11, Sub of
// 09/03/11) otherwise; every other entry is known either way.
void ScriptTree(ScriptedHost& host, bool broken) {
    ScriptedEntry file = File("f.txt", 10, Noon(2011, 9, 2));
    ScriptedEntry sub = Dir("Sub", Noon(2011, 9, 3));
    if (broken) {
        file = File("f.txt");
        file.detailsFailure = kReason;
        sub = Dir("Sub");
        sub.detailsFailure = kReason;
    }
    host.Script(kRoot,
                {File("a.txt", 1234, Noon(2011, 9, 1)), file, sub, Dir("Later", Noon(2011, 9, 4))});
    host.Script("C:\\Data\\Sub\\", {File("s.txt", 5, Noon(2011, 8, 1))});
    host.Script("C:\\Data\\Later\\", {});
}

struct Output {
    const char* name;
    int style, size, time;
    ReportFormat format;
    bool totals;
    // The lines of f.txt and Sub as the listing shows them with their details unknown; every
    // other line is as in the listing of the tree with them known.
    std::vector<std::string> lines;
};

const Output kOutputs[] = {
    {"TreeSizesDates",
     1,
     1,
     1,
     ReportFormat::kText,
     false,
     {"|   f.txt   ( ? B, ? )", "|---Sub   ( ? )"}},
    {"TreeSizes", 1, 1, 0, ReportFormat::kText, false, {"|   f.txt   ( ? B, )"}},
    {"ListDates",
     0,
     0,
     1,
     ReportFormat::kText,
     false,
     {"    f.txt   ( ? )", "C:\\Data\\Sub\\   ( ? )"}},
    {"TreeTotals",
     1,
     1,
     1,
     ReportFormat::kText,
     true,
     {"|   f.txt   ( ? B, ? )", "|---Sub   ( 1 file, 5 B, ? )",
      "2 directories, 3 files, at least 1,239 B"}},
    {"Json",
     1,
     0,
     0,
     ReportFormat::kJson,
     false,
     {"  {\"name\": \"f.txt\", \"type\": \"file\", \"size\": null, \"modified\": null, "
      "\"error\": \"Access is denied\"},",
      "  {\"name\": \"Sub\", \"type\": \"directory\", \"modified\": null, \"error\": \"Access is "
      "denied\", \"entries\": ["}},
    {"JsonTotals",
     1,
     0,
     0,
     ReportFormat::kJson,
     true,
     {"  {\"name\": \"f.txt\", \"type\": \"file\", \"size\": null, \"modified\": null, "
      "\"error\": \"Access is denied\"},",
      "  {\"name\": \"Sub\", \"type\": \"directory\", \"modified\": null, \"files\": 1, "
      "\"size\": 5, \"error\": \"Access is denied\", \"entries\": [",
      "], \"directories\": 2, \"files\": 3, \"size\": null}"}},
    {"Html",
     1,
     0,
     0,
     ReportFormat::kHtml,
     false,
     {"<li>f.txt<i class=\"u\" style=\"color: #b00\" title=\"cannot be read: Access is "
      "denied\">\t?</i><i class=\"u\" style=\"color: #b00\" title=\"cannot be read: Access is "
      "denied\">?</i>",
      "<li class=\"o\"><details open><summary>Sub<i>\t</i><i class=\"u\" style=\"color: #b00\" "
      "title=\"cannot be read: Access is denied\">?</i></summary>"}},
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Listing(const Output& out, JobRunner& job) {
    job.setUp = [&](ReportOptions& options) {
        options.format = out.format;
        options.totals = out.totals;
    };
    return job.Run(kRoot, out.style, out.size, out.time);
}

class UnknownDetails : public ::testing::TestWithParam<Output> {};

TEST_P(UnknownDetails, MarkedToldOnceAndEveryOtherLineAsItWas) {
    const Output& out = GetParam();
    ScriptedHost broken;
    ScriptTree(broken, true);
    JobRunner brokenJob(broken);
    const std::vector<std::string> shown = Lines(Listing(out, brokenJob));
    EXPECT_TRUE(brokenJob.lastResult);
    // A directory has no size of its own: without dates nothing of Sub is missing.
    std::vector<std::string> told = {"C:\\Data\\f.txt: Access is denied"};
    if (out.time == 1 || out.format != ReportFormat::kText)
        told.push_back("C:\\Data\\Sub\\: Access is denied");
    EXPECT_EQ(broken.failures, told);
    ScriptedHost whole;
    ScriptTree(whole, false);
    JobRunner wholeJob(whole);
    const std::vector<std::string> known = Lines(Listing(out, wholeJob));
    EXPECT_TRUE(whole.failures.empty());
    ASSERT_EQ(shown.size(), known.size());
    std::vector<std::string> differing;
    for (size_t i = 0; i < shown.size(); i++)
        if (shown[i] != known[i])
            differing.push_back(shown[i]);
    EXPECT_EQ(differing, out.lines);
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnknownDetails, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Without sizes and dates nothing is looked up, so nothing can be missing.
TEST(UnknownDetailsNotAskedFor, NamesOnlyAreWholeAndNothingIsTold) {
    ScriptedHost broken, whole;
    ScriptTree(broken, true);
    ScriptTree(whole, false);
    JobRunner brokenJob(broken), wholeJob(whole);
    EXPECT_EQ(Body(brokenJob.Run(kRoot, 1)), Body(wholeJob.Run(kRoot, 1)));
    EXPECT_TRUE(broken.failures.empty());
}

// A directory whose date is unknown and which then cannot be opened either is one fault: told
// once, with one "error" in its JSON object, after its entries.
TEST(UnknownDetailsOfUnreadableDirectory, ToldOnce) {
    ScriptedHost host;
    ScriptTree(host, true);
    host.FailsAfter("C:\\Data\\Sub\\", 0, kReason);
    JobRunner job(host);
    const std::string json = Listing({"", 1, 0, 0, ReportFormat::kJson, false, {}}, job);
    EXPECT_EQ(host.failures, (std::vector<std::string>{"C:\\Data\\f.txt: Access is denied",
                                                       "C:\\Data\\Sub\\: Access is denied"}));
    EXPECT_NE(json.find("{\"name\": \"Sub\", \"type\": \"directory\", \"modified\": null, "
                        "\"entries\": [], \"error\": \"Access is denied\"}"),
              std::string::npos)
        << json;
}

TEST(UnknownDetailsRun, CountsAsUnreadable) {
    ScriptedHost host;
    ScriptTree(host, true);
    CDirectoryReport report(host);
    TreeFixture scratch;
    report.m_strOutputFile = scratch.Path("listing.txt").c_str();
    ReportOptions options;
    options.sizes = options.dates = true;
    EXPECT_TRUE(report.Run(kRoot, options));
    EXPECT_EQ(report.Unreadable(), 2u);
}

// The listing of the tree with everything known, compared with the tree where f.txt and Sub
// cannot be looked up, and the other way round: unknown is not a change.
TEST(UnknownDetailsCompared, AreNeverAChange) {
    for (const bool oldBroken : {false, true}) {
        SCOPED_TRACE(oldBroken ? "old listing unknown" : "new walk unknown");
        ScriptedHost oldHost, newHost;
        ScriptTree(oldHost, oldBroken);
        ScriptTree(newHost, !oldBroken);
        JobRunner job(oldHost);
        job.setUp = [](ReportOptions& options) { options.format = ReportFormat::kJson; };
        job.Run(kRoot, 1);
        const std::string differences = job.scratch.Path("differences.txt");
        CComparison comparison(newHost);
        const CComparison::Outcome outcome =
            comparison.Run(job.output.c_str(), kRoot, ReportFormat::kText, differences.c_str());
        std::ifstream in(differences, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("~ "), std::string::npos) << text;
        EXPECT_NE(text.find("0 added, 0 removed, 0 changed"), std::string::npos) << text;
        // The walk that could not look them up is in trouble; a listing that did not know them
        // is not.
        EXPECT_EQ(outcome, oldBroken ? CComparison::kSame : CComparison::kTrouble);
    }
}

}  // namespace
