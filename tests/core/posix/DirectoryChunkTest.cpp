#include <gtest/gtest.h>

#include <sys/stat.h>

#include "posix/CDirectoryChunk.h"

// A chunk read ahead is used only when the directory's time stamps would show a change made
// since its reading began: a change within the same tick of a coarse clock, or within the same
// two seconds on a file system that keeps no fractions, leaves them as they were.

namespace {

struct StampCase {
    const char* name;
    struct timespec modified, changed, readBegan;
    bool trusted;
};

const time_t kSecond = 1700000000;

const StampCase kStamps[] = {
    {"FineStampsLongBefore", {kSecond, 123456789}, {kSecond, 223456789}, {kSecond + 5, 0}, true},
    {"FineStampsInTheSameTick",
     {kSecond, 123456789},
     {kSecond, 123456789},
     {kSecond, 127456789},
     false},
    {"FineStampsALittleLater",
     {kSecond, 100000000},
     {kSecond, 100000000},
     {kSecond, 250000000},
     true},
    {"RecentChangeOfPermissions",
     {kSecond - 100, 5},
     {kSecond, 900000000},
     {kSecond, 950000000},
     false},
    {"WholeSecondsOneSecondBefore", {kSecond, 0}, {kSecond, 0}, {kSecond + 1, 500000000}, false},
    {"WholeSecondsTwoSecondsBefore", {kSecond, 0}, {kSecond, 0}, {kSecond + 2, 0}, false},
    {"WholeSecondsLongBefore", {kSecond, 0}, {kSecond, 0}, {kSecond + 3, 0}, true},
    {"StampsAfterTheReading", {kSecond + 10, 1}, {kSecond + 10, 1}, {kSecond, 0}, false},
    // A last-write time set to a far future: a change now would set it back, and its change
    // time, which no program sets, is the time it was set.
    {"ModifiedInAFarFuture", {kSecond * 2, 1}, {kSecond - 60, 1}, {kSecond, 0}, true},
    {"ModifiedInAFarFutureJustChanged", {kSecond * 2, 1}, {kSecond, 1}, {kSecond, 2}, false},
    {"ModifiedWithinADay", {kSecond + 3600, 1}, {kSecond - 60, 1}, {kSecond, 0}, false},
};

class ChunkStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(ChunkStamps, TrustedOnlyWhereTheStampsWouldShowAChange) {
    const StampCase& c = GetParam();
    struct statx sx = {};
    sx.stx_ino = 7;
    sx.stx_mtime.tv_sec = c.modified.tv_sec;
    sx.stx_mtime.tv_nsec = static_cast<uint32_t>(c.modified.tv_nsec);
    sx.stx_ctime.tv_sec = c.changed.tv_sec;
    sx.stx_ctime.tv_nsec = static_cast<uint32_t>(c.changed.tv_nsec);
    CDirectoryChunk chunk;
    chunk.Describe(sx, c.readBegan);
    struct stat st = {};
    st.st_dev = makedev(0, 0);
    st.st_ino = 7;
    st.st_mtim = c.modified;
    st.st_ctim = c.changed;
    EXPECT_EQ(chunk.Describes(st), c.trusted);
    // Any stamp that differs tells of a change.
    st.st_ctim.tv_nsec++;
    EXPECT_FALSE(chunk.Describes(st));
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ChunkStamps, ::testing::ValuesIn(kStamps),
                         [](const ::testing::TestParamInfo<StampCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
