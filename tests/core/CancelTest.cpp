#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "TestSupport.h"

// The host cancels the job at some point of its run, in each of the three ways the output is
// opened: the walk stops at once, nothing is told, and the folder of the output is left exactly
// as it was.

namespace {

namespace fs = std::filesystem;

enum Mode { kNew, kReplace, kAppend };
const char* const kModeNames[] = {"New", "Replace", "Append"};

const char kOldContent[] = "old report\r\nsecond line\r\n\x1a";
const int64_t kOldTime = 1577880000;  // 2020-01-01 12:00 UTC

// Says "cancelled" from its cancelAt-th question on (never with 0), and remembers how far the
// walk had come then, and how many questions it had asked when it opened its last directory.
class CancellingHost : public ScriptedHost {
public:
    bool Cancelled() override {
        asked++;
        if (opened.size() > openedSeen) {
            openedSeen = opened.size();
            askedReading = asked;
        }
        if (cancelAt == 0 || asked < cancelAt)
            return false;
        if (openedAtCancel == SIZE_MAX)
            openedAtCancel = opened.size();
        return true;
    }
    bool AskYesNo(const CString& text) override {
        if (cancelInQuestion)
            cancelAt = 1;
        return ScriptedHost::AskYesNo(text);
    }

    uint64_t cancelAt = 0;
    uint64_t asked = 0;
    uint64_t askedReading = 0;
    size_t openedSeen = 0;
    bool cancelInQuestion = false;
    size_t openedAtCancel = SIZE_MAX;
};

// Thirty folders of a hundred files, and one folder of five thousand.
void ScriptTree(ScriptedHost& host) {
    std::vector<ScriptedEntry> root;
    for (int d = 0; d < 30; d++) {
        const std::string dir = "Folder " + std::to_string(d);
        root.push_back(Dir(dir, Noon(2011, 9, 1)));
        std::vector<ScriptedEntry> files;
        const int count = d == 15 ? 5000 : 100;
        for (int f = 0; f < count; f++)
            files.push_back(File("file " + std::to_string(f), f, Noon(2011, 9, 2)));
        host.Script("C:\\Data\\" + dir + "\\", files);
    }
    host.Script("C:\\Data\\", root);
}

struct CancelCase {
    Mode mode;
    double at;  // the share of the questions asked while reading after which the host cancels
    bool totals;
};

void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << kModeNames[c.mode] << " at " << c.at << (c.totals ? " with totals" : "");
}

class Cancel : public ::testing::TestWithParam<CancelCase> {
protected:
    CancellingHost host;
    JobRunner job{host};

    void SetUp() override {
        ScriptTree(host);
        job.setUp = [this](ReportOptions& report) { report.totals = GetParam().totals; };
        if (GetParam().mode != kNew)
            job.scratch.Text("listing.txt", kOldContent).Time("listing.txt", kOldTime);
        host.answerYes = GetParam().mode == kReplace;
    }

    // How often a whole run asks the host while it reads directories (a run with totals asks
    // again as it writes from what it read), and how many directories it reads.
    void CountQuestions(uint64_t& questions, size_t& directories) {
        CancellingHost counting;
        ScriptTree(counting);
        JobRunner run(counting);
        run.setUp = job.setUp;
        run.Run("C:\\Data", 1, 1, 1);
        questions = counting.askedReading;
        directories = counting.opened.size();
    }
};

TEST_P(Cancel, StopsTheWalkAndLeavesTheFileAsItWas) {
    uint64_t questions = 0;
    size_t directories = 0;
    CountQuestions(questions, directories);
    // Inside the folder of five thousand too, not only between folders.
    ASSERT_GT(questions, 30u + 5000u / 64);
    host.cancelAt = static_cast<uint64_t>(GetParam().at * static_cast<double>(questions));
    if (host.cancelAt == 0)
        host.cancelAt = 1;
    const std::vector<std::string> before = job.scratch.Entries();
    const auto time =
        GetParam().mode == kNew ? fs::file_time_type() : fs::last_write_time(job.output);
    const std::string after = job.Run("C:\\Data", 1, 1, 1);

    EXPECT_NE(host.openedAtCancel, SIZE_MAX);
    EXPECT_FALSE(job.lastResult);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.questions.size(), GetParam().mode == kNew ? 0u : 1u);
    // Not one directory more is read once the job is cancelled.
    EXPECT_EQ(host.opened.size(), host.openedAtCancel);
    EXPECT_LT(host.opened.size(), directories);
    EXPECT_EQ(host.openEnumerations, 0);
    EXPECT_EQ(job.scratch.Entries(), before);
    if (GetParam().mode == kNew) {
        EXPECT_FALSE(Exists(job.output));
    } else {
        EXPECT_EQ(after, kOldContent);
        EXPECT_EQ(fs::last_write_time(job.output), time);
    }
}

std::vector<CancelCase> AllCases() {
    std::vector<CancelCase> cases;
    for (Mode mode : {kNew, kReplace, kAppend})
        for (double at : {0.0, 0.1, 0.5, 0.9})
            for (bool totals : {false, true}) cases.push_back({mode, at, totals});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Run, Cancel, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(kModeNames[info.param.mode]) + "At" +
           std::to_string(static_cast<int>(info.param.at * 100)) +
           (info.param.totals ? "WithTotals" : "");
});

// A cancel while the user is asked whether to replace the file opens nothing at all.
TEST(CancelInQuestion, OpensNoFile) {
    for (bool replace : {true, false}) {
        CancellingHost host;
        ScriptTree(host);
        host.cancelInQuestion = true;
        host.answerYes = replace;
        JobRunner job(host);
        job.scratch.Text("listing.txt", kOldContent).Time("listing.txt", kOldTime);
        const auto time = fs::last_write_time(job.output);
        EXPECT_EQ(job.Run("C:\\Data", 0), kOldContent);
        EXPECT_FALSE(job.lastResult);
        EXPECT_TRUE(host.opened.empty());
        EXPECT_TRUE(host.errors.empty());
        EXPECT_EQ(fs::last_write_time(job.output), time);
        EXPECT_EQ(job.scratch.Entries(), std::vector<std::string>{"listing.txt"});
    }
}

// Without a cancel the job tells it was not cancelled; with one, that it was.
TEST(CancelledFlag, TellsWhyTheRunEnded) {
    for (uint64_t at : {uint64_t{0}, uint64_t{5}}) {
        CancellingHost host;
        ScriptTree(host);
        host.cancelAt = at;
        TreeFixture scratch;
        CDirectoryReport report(host);
        report.m_strOutputFile = scratch.Path("listing.txt").c_str();
        ReportOptions tree;
        tree.view = ReportView::kTree;
        EXPECT_EQ(report.Run("C:\\Data", tree), at == 0);
        EXPECT_EQ(report.WasCancelled(), at != 0);
    }
}

}  // namespace

namespace {

// Says stop once the threads that take checksums have asked twice, that is once they are two
// buffers into the large file; counts how often they ask.
class StopInChecksumHost : public TestHost {
public:
    bool Cancelled() override {
        if (std::this_thread::get_id() == m_walk)
            return stopped.load();
        if (++asked >= 2)
            stopped = true;
        return stopped.load();
    }

    std::atomic<int> asked{0};
    std::atomic<bool> stopped{false};

private:
    const std::thread::id m_walk = std::this_thread::get_id();
};

}  // namespace

// A stop that comes while a large file is read for its checksum is heeded between its buffers,
// not after the whole file: the threads ask a couple of times more at most, and the output file
// is as it was.
TEST(CancelInChecksum, StopsBetweenTheBuffersOfALargeFile) {
    TreeFixture tree;
    const uint64_t kLarge = 4ull << 30;  // sparse: 16384 buffers
    tree.File("big.bin", kLarge).Text("listing.json", "old listing\r\n");
    for (const ReportFormat format : {ReportFormat::kJson, ReportFormat::kHtml}) {
        StopInChecksumHost host;
        CDirectoryReport report(host);
        report.m_strOutputFile = tree.Path("listing.json").c_str();
        ReportOptions options;
        options.format = format;
        options.checksums = true;
        EXPECT_FALSE(report.Run(tree.Root().c_str(), options));
        EXPECT_TRUE(report.WasCancelled());
        EXPECT_GE(host.asked.load(), 2);
        EXPECT_LE(host.asked.load(), 2 + 4) << "read on after the stop";
        EXPECT_EQ(ReadFile(tree.Path("listing.json")), "old listing\r\n");
        EXPECT_EQ(tree.Entries(), (std::vector<std::string>{"big.bin", "listing.json"}));
    }
}
