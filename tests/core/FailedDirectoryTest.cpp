#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"

// Directories that cannot be read in full: each is told to the host once, with the system's
// reason; the text listing keeps its lines as they always were (what could be read), while
// JSON and HTML mark the directory.

namespace {

const char kRoot[] = "C:\\Data\\";
const char kDisc[] = "C:\\Data\\Disc\\";

// The tree every case starts from: a directory with files and one subdirectory, Disc, which
// the case breaks, and a sibling after it.
void ScriptBase(ScriptedHost& host) {
    host.Script(kRoot, {File("a.txt", 10, Noon(2011, 9, 1)), Dir("Disc", Noon(2011, 9, 2)),
                        Dir("Later", Noon(2011, 9, 3)), File("z.txt", 20, Noon(2011, 9, 4))});
    host.Script("C:\\Data\\Later\\", {File("l.txt", 5, Noon(2011, 9, 5))});
}

const std::vector<ScriptedEntry> kDiscEntries = {File("d1.txt", 100, Noon(2011, 8, 1)),
                                                 Dir("Sub", Noon(2011, 8, 2)),
                                                 File("d2.txt", 200, Noon(2011, 8, 3))};

struct FailureCase {
    const char* name;
    const char* reason;
    // Breaks Disc in the host.
    std::function<void(ScriptedHost&)> breakDisc;
    // Disc as the listing shows it: what could be read before the failure.
    std::vector<ScriptedEntry> shown;
};

const FailureCase kCases[] = {
    {"AccessDeniedAtTheStart",
     "Access is denied",
     [](ScriptedHost& host) { host.Unreadable(kDisc, "Access is denied"); },
     {}},
    // Listed by its parent, gone when its own turn came.
    {"RemovedBeforeItsTurn", "No such file or directory", [](ScriptedHost&) {}, {}},
    {"IoErrorHalfWay",
     "Input/output error",
     [](ScriptedHost& host) {
         host.Script(kDisc, kDiscEntries);
         host.Script("C:\\Data\\Disc\\Sub\\", {});
         host.FailsAfter(kDisc, 2, "Input/output error");
     },
     {kDiscEntries[0], kDiscEntries[1]}},
};

struct Output {
    int style, size, time;
    ReportFormat format;
    bool totals;
};

const Output kOutputs[] = {
    {0, 0, 0, ReportFormat::kText, false}, {1, 1, 1, ReportFormat::kText, false},
    {0, 1, 1, ReportFormat::kText, true},  {1, 1, 1, ReportFormat::kText, true},
    {1, 0, 0, ReportFormat::kJson, false}, {1, 0, 0, ReportFormat::kJson, true},
    {1, 0, 0, ReportFormat::kHtml, false}, {1, 0, 0, ReportFormat::kHtml, true},
    {1, 0, 0, ReportFormat::kCsv, false},  {1, 0, 0, ReportFormat::kCsv, true},
};

std::string Listing(ScriptedHost& host, const Output& out, bool* written = nullptr) {
    JobRunner job(host);
    job.setUp = [&](ReportOptions& options) {
        options.format = out.format;
        options.totals = out.totals;
    };
    std::string listing = job.Run(kRoot, out.style, out.size, out.time);
    if (written)
        *written = job.lastResult;
    return out.format == ReportFormat::kText ? Body(listing) : listing;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

class FailedDirectory : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedDirectory, ToldOnceAndMarkedOnlyWhereTheFormatHasRoom) {
    const FailureCase& c = GetParam();
    for (const Output& out : kOutputs) {
        ScriptedHost broken;
        ScriptBase(broken);
        c.breakDisc(broken);
        bool written = false;
        const std::string listing = Listing(broken, out, &written);
        EXPECT_TRUE(written);
        EXPECT_TRUE(broken.errors.empty());
        EXPECT_EQ(broken.failures, std::vector<std::string>{std::string(kDisc) + ": " + c.reason})
            << "totals " << out.totals;

        // The same tree with Disc holding just what could be read.
        ScriptedHost whole;
        ScriptBase(whole);
        whole.Script(kDisc, c.shown);
        whole.Script("C:\\Data\\Disc\\Sub\\", {});
        const std::string complete = Listing(whole, out);
        EXPECT_TRUE(whole.failures.empty());
        switch (out.format) {
            case ReportFormat::kText:
                EXPECT_EQ(listing, complete) << "style " << out.style << " totals " << out.totals;
                break;
            case ReportFormat::kJson: {
                // The error follows Disc's entries, and nothing else differs.
                const std::string error = ", \"error\": \"" + std::string(c.reason) + "\"";
                EXPECT_EQ(Count(listing, "\"error\""), 1u);
                std::string without = listing;
                without.erase(without.find(error), error.size());
                EXPECT_EQ(without, complete);
                const size_t disc = listing.find("\"name\": \"Disc\"");
                const size_t later = listing.find("\"name\": \"Later\"");
                const size_t at = listing.find(error);
                EXPECT_TRUE(disc < at && at < later) << listing;
                break;
            }
            case ReportFormat::kHtml: {
                const std::string row =
                    "This folder could not be read in full: " + std::string(c.reason) + "\r\n";
                EXPECT_EQ(Count(listing, row), 1u) << listing;
                const size_t disc = listing.find(">Disc<");
                const size_t later = listing.find(">Later<");
                const size_t at = listing.find(row);
                EXPECT_TRUE(disc < at && at < later);
                break;
            }
            case ReportFormat::kCsv: {
                // Disc's own record ends in the reason, and nothing else differs.
                const size_t disc = listing.find("\r\nDisc,directory,");
                ASSERT_NE(disc, std::string::npos) << listing;
                const size_t end = listing.find("\r\n", disc + 2);
                const std::string reason = std::string(c.reason);
                EXPECT_EQ(listing.substr(end - reason.size(), reason.size()), reason) << listing;
                std::string without = listing;
                without.erase(end - reason.size(), reason.size());
                EXPECT_EQ(without, complete);
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedDirectory, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The listed directory itself: an empty listing, told, and in JSON marked at the document's end.
TEST(FailedDirectoryRoot, ListedDirectoryThatCannotBeRead) {
    ScriptedHost host;
    host.Unreadable(kRoot, "Access is denied");
    const std::string json = Listing(host, {1, 0, 0, ReportFormat::kJson, true});
    EXPECT_EQ(host.failures, std::vector<std::string>{std::string(kRoot) + ": Access is denied"});
    EXPECT_NE(json.find("\"entries\": [\r\n], \"error\": \"Access is denied\", \"directories\": 0"),
              std::string::npos)
        << json;
    const std::string csv = Listing(host, {1, 0, 0, ReportFormat::kCsv, false});
    EXPECT_EQ(csv, "path,type,size,modified,sha256,error\r\n.,directory,,,,Access is denied\r\n");
}

// A spool that loses what the first pass of totals kept for one directory.
class LosingSpool : public CContentsSpool {
public:
    explicit LosingSpool(int lost) : m_lost(lost) {}
    bool Read(uint64_t block, CDirectoryContents& contents) override {
        return m_reads++ != m_lost && CContentsSpool::Read(block, contents);
    }

private:
    int m_lost;
    int m_reads = 0;
};

class SpoolLosingReport : public CDirectoryReport {
public:
    using CDirectoryReport::CDirectoryReport;

protected:
    std::unique_ptr<CContentsSpool> MakeSpool() override {
        return std::make_unique<LosingSpool>(1);  // the second read: Disc, after the root
    }
};

TEST(FailedDirectorySpool, DirectoryLostFromTheSpoolIsTold) {
    ScriptedHost host;
    ScriptBase(host);
    host.Script(kDisc, kDiscEntries);
    host.Script("C:\\Data\\Disc\\Sub\\", {});
    TreeFixture scratch;
    SpoolLosingReport job(host);
    job.m_strOutputFile = scratch.Path("listing.json").c_str();
    ReportOptions options;
    options.totals = true;
    options.format = ReportFormat::kJson;
    ASSERT_TRUE(job.Run(kRoot, options));
    EXPECT_EQ(job.Unreadable(), 1u);
    const std::string reason = "its contents could not be read back from the scratch file";
    EXPECT_EQ(host.failures, std::vector<std::string>{std::string(kDisc) + ": " + reason});
    const std::string json = ReadFile(scratch.Path("listing.json"));
    EXPECT_EQ(Count(json, "\"error\": \"" + reason + "\""), 1u);
    // What is known from the first pass stays: Disc's own line with its totals.
    EXPECT_NE(json.find("\"name\": \"Disc\", \"type\": \"directory\", \"modified\": "),
              std::string::npos);
    EXPECT_NE(json.find("\"files\": 2, \"size\": 300, \"entries\": [], \"error\""),
              std::string::npos)
        << json;
}

// A reading that the user cancelled did not fail.
TEST(FailedDirectoryCount, CompleteListingHasNone) {
    ScriptedHost host;
    ScriptBase(host);
    host.Script(kDisc, {});
    TreeFixture scratch;
    CDirectoryReport job(host);
    job.m_strOutputFile = scratch.Path("listing.txt").c_str();
    ASSERT_TRUE(job.Run(kRoot, ReportOptions()));
    EXPECT_EQ(job.Unreadable(), 0u);
    EXPECT_TRUE(host.failures.empty());
}

}  // namespace
