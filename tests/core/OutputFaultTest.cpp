#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "FaultyOutputFile.h"
#include "TestSupport.h"

// The output fails at each step of its life, in each of the three ways it is opened; every time
// the user is told, and the folder of the output is left exactly as it was.

namespace {

namespace fs = std::filesystem;

enum Mode { kNew, kReplace, kAppend };
enum Point { kInHeader, kMidBody, kLastByte, kAtSync, kAtClose, kAtRename };

struct Fault {
    Mode mode;
    Point point;
};

const char* const kModeNames[] = {"New", "Replace", "Append"};
const char* const kPointNames[] = {"InHeader", "MidBody", "LastByte",
                                   "AtSync",   "AtClose", "AtRename"};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << kModeNames[fault.mode] << " " << kPointNames[fault.point];
}

// The old content ends in an end-of-file byte, which appending drops and a failure puts back.
const char kOldContent[] = "old report\r\nsecond line\r\n\x1a";
const int64_t kOldTime = 1577880000;  // 2020-01-01 12:00 UTC

// A host whose output file fails where the test says.
class FaultHost : public ScriptedHost {
public:
    bool OpenOutput(CTextStream& stream, const CString& path, const char* mode) override {
        return stream.Open(std::make_unique<FaultyOutputFile>(step, failAtByte, fired), path, mode);
    }

    FaultyOutputFile::Step step = FaultyOutputFile::kNowhere;
    uint64_t failAtByte = 0;
    bool fired = false;
};

// More than the output stream holds at once, so that a fault can come while the tree is still
// being read as well as at the end.
void ScriptLargeTree(ScriptedHost& host) {
    std::vector<ScriptedEntry> root;
    for (int d = 0; d < 30; d++) {
        const std::string dir = "Folder " + std::to_string(d);
        root.push_back(Dir(dir, Noon(2011, 9, 1)));
        std::vector<ScriptedEntry> files;
        for (int f = 0; f < 100; f++)
            files.push_back(File("file " + std::to_string(f) + " " + std::string(80, 'x'), f,
                                 Noon(2011, 9, 2)));
        host.Script("C:\\Data\\" + dir + "\\", files);
    }
    host.Script("C:\\Data\\", root);
}

class OutputFaults : public ::testing::TestWithParam<Fault> {
protected:
    FaultHost host;
    JobRunner job{host};

    void SetUp() override {
        ScriptLargeTree(host);
        if (GetParam().mode != kNew)
            job.scratch.Text("listing.txt", kOldContent).Time("listing.txt", kOldTime);
        host.answerYes = GetParam().mode == kReplace;
    }

    // The length of the listing the job writes.
    uint64_t ListingLength() {
        ScriptedHost reference;
        ScriptLargeTree(reference);
        JobRunner run(reference);
        return run.Run("C:\\Data", 1, 1, 1).size();
    }
};

TEST_P(OutputFaults, LeaveTheFileAsItWasAndTellTheUser) {
    const Fault fault = GetParam();
    const uint64_t length = ListingLength();
    ASSERT_GT(length, 300000u);
    switch (fault.point) {
        case kInHeader:
            host.step = FaultyOutputFile::kWrite;
            host.failAtByte = 10;
            break;
        case kMidBody:
            host.step = FaultyOutputFile::kWrite;
            host.failAtByte = length / 2;
            break;
        case kLastByte:
            host.step = FaultyOutputFile::kWrite;
            host.failAtByte = length - 1;
            break;
        case kAtSync:
            host.step = FaultyOutputFile::kSync;
            break;
        case kAtClose:
            host.step = FaultyOutputFile::kClose;
            break;
        case kAtRename:
            host.step = FaultyOutputFile::kRename;
            break;
    }
    const std::vector<std::string> before = job.scratch.Entries();
    const auto time = fault.mode == kNew ? fs::file_time_type() : fs::last_write_time(job.output);

    const std::string after = job.Run("C:\\Data", 1, 1, 1);

    EXPECT_TRUE(host.fired);
    EXPECT_FALSE(job.lastResult);
    EXPECT_EQ(host.errors, std::vector<std::string>{job.output + " can not be written!"});
    EXPECT_EQ(host.questions.size(), fault.mode == kNew ? 0u : 1u);
    EXPECT_EQ(job.scratch.Entries(), before);
    if (fault.mode == kNew) {
        EXPECT_FALSE(Exists(job.output));
    } else {
        EXPECT_EQ(after, kOldContent);
        EXPECT_EQ(fs::last_write_time(job.output), time);
    }
}

std::vector<Fault> AllFaults() {
    std::vector<Fault> faults;
    for (Mode mode : {kNew, kReplace, kAppend}) {
        for (Point point : {kInHeader, kMidBody, kLastByte, kAtSync, kAtClose, kAtRename}) {
            // Only a replacement is flushed to disk and renamed.
            if (mode == kReplace || (point != kAtSync && point != kAtRename))
                faults.push_back({mode, point});
        }
    }
    return faults;
}

INSTANTIATE_TEST_SUITE_P(Output, OutputFaults, ::testing::ValuesIn(AllFaults()),
                         [](const auto& info) {
                             return std::string(kModeNames[info.param.mode]) +
                                    kPointNames[info.param.point];
                         });

// The same host without a fault: the file holds what it would have held anyway.
class OutputWithoutFault : public ::testing::TestWithParam<Mode> {};

TEST_P(OutputWithoutFault, WritesTheListing) {
    FaultHost host;
    ScriptLargeTree(host);
    JobRunner job(host);
    if (GetParam() != kNew)
        job.scratch.Text("listing.txt", kOldContent);
    host.answerYes = GetParam() == kReplace;
    const std::string listing = job.Run("C:\\Data", 1, 1, 1);
    EXPECT_TRUE(job.lastResult);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_FALSE(host.fired);
    EXPECT_EQ(job.scratch.Entries(), std::vector<std::string>{"listing.txt"});
    std::string old = GetParam() == kAppend ? "old report\r\nsecond line\r\n" : "";
    ASSERT_EQ(listing.substr(0, old.size()), old);
    EXPECT_EQ(listing.substr(old.size(), 2), "\r\n");
    const std::string start = "|   \r\n|---Folder 0   ( 09/01/11 )\r\n";
    EXPECT_EQ(Body(listing.substr(old.size())).substr(0, start.size()), start);
}

INSTANTIATE_TEST_SUITE_P(Output, OutputWithoutFault, ::testing::Values(kNew, kReplace, kAppend),
                         [](const auto& info) { return std::string(kModeNames[info.param]); });

}  // namespace
