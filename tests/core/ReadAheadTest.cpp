#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ReadAheadWalks.h"

// Directories planned by the walk are read ahead on other threads: every listing is the same
// with and without reading ahead, on every host.

namespace {

const int64_t kWritten = 1316088000;

struct WalkCase {
    const char* name;
    int style;
    std::function<void(ReportOptions&)> setUp;
};

const WalkCase kWalks[] = {
    {"Tree", 1, nullptr},
    {"List", 0, nullptr},
    {"SortedBySize", 1, [](ReportOptions& job) { job.sort = ReportSort::kSize; }},
    {"ReversedNames", 0,
     [](ReportOptions& job) {
         job.sort = ReportSort::kName;
         job.reverse = true;
     }},
    {"Totals", 1, [](ReportOptions& job) { job.totals = true; }},
    {"DepthAndExclude", 0,
     [](ReportOptions& job) {
         job.maxDepth = 3;
         job.excludes.emplace_back("d1");
     }},
};

class WholeWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WholeWalk, SameListingWithoutReadAhead) {
    TreeFixture tree;
    BuildBushyTree(tree, "", 4);
    BothWalks walks;
    walks.with.setUp = walks.without.setUp = GetParam().setUp;
    const std::string expected = Body(walks.without.Run(tree.Root(), GetParam().style, 1, 1));
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 50);
    EXPECT_EQ(Body(walks.with.Run(tree.Root(), GetParam().style, 1, 1)), expected);
}

// More subdirectories than plans are kept, each with a subdirectory of its own: the plans needed
// last are forgotten, and those directories read by the walk itself.
TEST(ReadAhead, MoreSubdirectoriesThanPlansKept) {
    TreeFixture tree;
    const int count = 5000;
    for (int k = 0; k < count; k++) {
        const std::string name = "many/s" + std::to_string(k);
        tree.File(name + "/inner/f", static_cast<uint64_t>(k)).Time(name + "/inner/f", kWritten);
        tree.Time(name + "/inner", kWritten).Time(name, kWritten);
    }
    BothWalks walks;
    const std::string expected = Body(walks.without.Run(tree.Root(), 0, 1, 1));
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2 + 5 * count);
    EXPECT_EQ(Body(walks.with.Run(tree.Root(), 0, 1, 1)), expected);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, WholeWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
