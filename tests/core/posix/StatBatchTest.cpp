#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "TreeFixture.h"
#include "posix/CStatBatch.h"

// A large batch of lookups is shared with a second thread, a small one is not. Whatever its
// size and whatever is asked, a batch ends with the facts that looking up each entry alone
// finds, also when batches follow one another through the same second thread.

namespace {

const int64_t kWritten = 1316088000;
// Around the size from which a batch is shared, and far above it.
const int kCounts[] = {1, 63, 64, 65, 1000};

struct Listed {
    std::string name;
    unsigned char type;
};

// The names and types of a directory's entries, as the walk reads them.
std::vector<Listed> Entries(int fd) {
    std::vector<Listed> listed;
    DIR* dir = fdopendir(dup(fd));
    while (const dirent* entry = readdir(dir)) listed.push_back({entry->d_name, entry->d_type});
    closedir(dir);
    return listed;
}

std::vector<CEntryFacts> Unknown(const std::vector<Listed>& listed) {
    std::vector<CEntryFacts> entries;
    for (const Listed& entry : listed) entries.push_back({entry.name.c_str(), entry.type});
    return entries;
}

typedef std::tuple<std::string, bool, bool, uint64_t, int64_t> Facts;

std::vector<Facts> Known(const std::vector<CEntryFacts>& entries) {
    std::vector<Facts> facts;
    for (const CEntryFacts& e : entries)
        facts.emplace_back(e.name, e.isDirectory, e.isLink, e.length, e.lastWrite);
    return facts;
}

TEST(StatBatch, EveryBatchHoldsWhatEachLookUpFinds) {
    TreeFixture tree;
    for (int count : kCounts) {
        const std::string dir = "d" + std::to_string(count) + "/";
        for (int i = 0; i < count; i++) {
            const std::string name = dir + "f" + std::to_string(i);
            tree.File(name, static_cast<uint64_t>(i) + 1).Time(name, kWritten + i);
        }
        tree.Dir(dir + "sub").Time(dir + "sub", kWritten - 1);
        ASSERT_EQ(symlink("sub", tree.Path(dir + "link").c_str()), 0);
    }
    CStatBatch batch;
    for (int count : kCounts) {
        const int fd = open(tree.Path("d" + std::to_string(count)).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const std::vector<Listed> listed = Entries(fd);
        for (auto [wantLength, wantTime] : {std::pair(true, true), std::pair(true, false),
                                            std::pair(false, true), std::pair(false, false)}) {
            SCOPED_TRACE(std::to_string(count) + " files, length " + std::to_string(wantLength) +
                         ", time " + std::to_string(wantTime));
            std::vector<CEntryFacts> together = Unknown(listed), alone = Unknown(listed);
            batch.Fill(fd, together, wantLength, wantTime);
            for (CEntryFacts& entry : alone) CStatBatch::LookUp(fd, entry, wantLength, wantTime);
            EXPECT_EQ(Known(together), Known(alone));
            // Asked for times, every entry but "." and ".." is looked up: a batch that left a
            // part of its entries alone would differ.
            const auto timed = std::count_if(alone.begin(), alone.end(), [](const CEntryFacts& e) {
                return e.lastWrite != INT64_MIN;
            });
            if (wantTime) {
                EXPECT_EQ(timed, count + 2);
            }
        }
        close(fd);
    }
}

}  // namespace
