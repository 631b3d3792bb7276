/*
 * Lists real trees made in a scratch directory, for what only a POSIX file system shows, and
 * checks local dates and timestamps under set time zones. A real directory yields its entries in
 * no fixed order, so most bodies are compared after SortedLines orders both sides. ZoneTest sets
 * TZ for a test and returns it to UTC afterwards. Unprivileged skips its tests for root, whose
 * access ignores permissions.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "CLocalCalendar.h"
#include "FileTimes.h"
#include "TestSupport.h"
#include "CEntryText.h"

// What only a POSIX file system shows: links, names that are not text, trees deeper than any
// path may be long, permissions, and devices as output.

namespace {

// Splits on CRLF, dropping anything after the last one, then sorts. Two bodies thus compare equal
// whatever order the entries came in.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    std::sort(lines.begin(), lines.end());
    return lines;
}

void SetLinkTime(const std::string& path, time_t seconds) {
    ASSERT_TRUE(SetLastWriteTime(path, seconds)) << path;
}

// Builds a chain of directories named "d", depth levels below root, each also holding an empty
// directory "z" when withSiblings. Made relative to descriptors, since its paths exceed PATH_MAX.
void BuildChain(const std::string& root, int depth, bool withSiblings) {
    // Each step makes d, and z if asked, through the current descriptor, then opens d relative to
    // it and closes the parent. No long path is ever formed, and one descriptor is held at a time.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; level++) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        if (withSiblings) {
            ASSERT_EQ(mkdirat(fd, "z", 0755), 0);
        }
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
    }
    close(fd);
}

// Sets the soft limit on open descriptors to the given value, keeping the hard limit, and restores
// the saved limits when destroyed.
class RaisedLimit {
public:
    explicit RaisedLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~RaisedLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    struct rlimit m_saved;
};

TEST(PosixListing, LinksAreListedButNeverEntered) {
    TreeFixture tree;
    tree.File("target/t.txt").Time("target/t.txt", 1316088000).Time("target", 1316088000);
    ASSERT_EQ(symlink("target", tree.Path("dirlink").c_str()), 0);
    ASSERT_EQ(symlink("target/t.txt", tree.Path("filelink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tree.Path("dangling").c_str()), 0);
    ASSERT_EQ(symlink(".", tree.Path("loop").c_str()), 0);
    SetLinkTime(tree.Path("dirlink"), 946728000);    // 01/01/00
    SetLinkTime(tree.Path("filelink"), 978350400);   // 01/01/01
    SetLinkTime(tree.Path("dangling"), 1009886400);  // 01/01/02
    SetLinkTime(tree.Path("loop"), 1041422400);      // 01/01/03
    TestHost host;
    JobRunner job(host);
    std::string root = tree.Root();
    // A symbolic link's size is the length of the path it holds: nowhere is 7 bytes, target/t.txt
    // is 12. The dates are the links' own, not their targets'. dirlink and loop get headings with
    // nothing below, so neither was entered, while target is.
    EXPECT_EQ(SortedLines(Body(job.Run(root, 0, 1, 1))),
              SortedLines(CrLf(
                  {"    dangling   ( 7 B, 01/01/02 )", "    filelink   ( 12 B, 01/01/01 )", "    ",
                   root + "target/   ( 09/15/11 )", "    t.txt   ( 0 B, 09/15/11 )", "    ",
                   root + "dirlink/   ( 01/01/00 )", "    ", root + "loop/   ( 01/01/03 )"})));
}

TEST(PosixListing, NamesAreWrittenByteForByte) {
    TreeFixture tree;
    // Valid UTF-8, bytes that are not UTF-8, leading dots, a tab and a trailing space must all
    // come out exactly as stored. Dot names are not skipped.
    const std::vector<std::string> names = {"\xc3\xbcml\xc3\xa4ut",
                                            "\xe4\xb8\xad\xe6\x96\x87",
                                            "\xff\xfe invalid",
                                            ".hidden",
                                            "..dots",
                                            "tab\there",
                                            "trail "};
    for (const std::string& name : names) tree.File(name);
    tree.Dir(".hidden dir");
    TestHost host;
    JobRunner job(host);
    std::vector<std::string> expected = {"|   ", "|___.hidden dir"};
    for (const std::string& name : names) expected.push_back("|   " + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLines(Body(job.Run(tree.Root(), 1))), expected);
}

TEST(PosixListing, SparseFileOfATerabyte) {
    TreeFixture tree;
    tree.File("huge.img", 1000000000000ULL);
    TestHost host;
    JobRunner job(host);
    EXPECT_EQ(Body(job.Run(tree.Root(), 1, 1)), CrLf({"    huge.img   ( 1000,000,000,000 B, )"}));
}

// Dates outside what a 32-bit calendar time holds show their true date and never stop the walk.
TEST(PosixListing, DatesFarFromNow) {
    TreeFixture tree;
    // -1000000000 falls in 1938 and -1 is the last second of 1969. 4102444800 starts 2100, which
    // shows as 01/01/00 because years print as two digits.
    tree.File("a/f").Time("a/f", -1000000000).Time("a", -1);
    tree.File("b/f").Time("b/f", 4102444800).Time("b", 13569422400);
    TestHost host;
    JobRunner job(host);
    std::string root = tree.Root();
    EXPECT_EQ(SortedLines(Body(job.Run(root, 0, 0, 1))),
              SortedLines(CrLf({"    ", root + "a/   ( 12/31/69 )", "    f   ( 04/24/38 )", "    ",
                                root + "b/   ( 12/31/99 )", "    f   ( 01/01/00 )"})));
}

// Calling tzset after setenv makes the C library's local conversions take the new zone at once.
class ZoneTest : public ::testing::Test {
protected:
    void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    void TearDown() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(ZoneTest, LocalDateFollowsTheZoneAndItsSummerTime) {
    // Two hours east of UTC, 1316129400, which is 23:30 UTC on 09/15, is already 09/16.
    Use("<+02>-2");
    EXPECT_EQ(CEntryText::FormatDateText(CTime(1316129400)), CString("09/16/11"));
    Use("CET-1CEST,M3.5.0,M10.5.0/3");
    // The offset is two hours in summer, so 22:30Z is past local midnight and 21:30Z is not. In
    // winter it is one hour, so the cut falls an hour later in UTC.
    EXPECT_EQ(CEntryText::FormatDateText(CTime(1309559400)), CString("07/02/11"));  // 22:30Z
    EXPECT_EQ(CEntryText::FormatDateText(CTime(1309555800)), CString("07/01/11"));  // 21:30Z
    EXPECT_EQ(CEntryText::FormatDateText(CTime(1293924600)), CString("01/02/11"));  // 23:30Z
    EXPECT_EQ(CEntryText::FormatDateText(CTime(1293921000)), CString("01/01/11"));  // 22:30Z
    Use("<-05>5");
    EXPECT_EQ(CEntryText::FormatDateText(CTime(0)), CString("12/31/69"));
}

std::string Timestamp(int64_t seconds) {
    CLocalCalendar calendar;
    char text[CLocalCalendar::kTimestampLength];
    return std::string(text, calendar.FormatTimestamp(CTime(seconds), text));
}

TEST_F(ZoneTest, TimestampCarriesTheZonesOffset) {
    Use("Europe/Berlin");
    // 1316080800 is 10:00 UTC, written as local time with the summer offset.
    EXPECT_EQ(Timestamp(1316080800), "2011-09-15T12:00:00+02:00");
    EXPECT_EQ(Timestamp(1293921000), "2011-01-01T23:30:00+01:00");
    // Berlin's local mean time before 1893 was 53 minutes and 28 seconds ahead of UTC.
    EXPECT_EQ(Timestamp(-2524521600), "1890-01-01T00:00:00Z");
    Use("America/St_Johns");
    EXPECT_EQ(Timestamp(1293921000), "2011-01-01T19:00:00-03:30");
}

// More names than the spool keeps in memory: the listing takes them back from its scratch file,
// the same as it read them.
TEST(PosixListing, TotalsOfATreeLargerThanTheSpoolsMemory) {
    TreeFixture tree;
    uint64_t bytes = 0;
    // Long names push the total past what the spool keeps in memory. Sizes cycle 0 to 4, so bytes
    // = 1,200 × (0+1+2+3+4) = 12,000.
    for (int i = 0; i < 6000; i++) {
        tree.File("big/" + std::to_string(i) + std::string(200, 'n'), i % 5);
        bytes += i % 5;
    }
    TestHost host;
    JobRunner plain(host), totals(host);
    totals.setUp = [](ReportOptions& job) { job.totals = true; };
    std::vector<std::string> without = SortedLines(Body(plain.Run(tree.Root(), 0, 1, 0)));
    std::vector<std::string> with = SortedLines(Body(totals.Run(tree.Root(), 0, 1, 0)));
    const std::string size = CEntryText::FormatSizeText(bytes).GetString();
    const std::string directory = tree.Root() + "big/";
    // Totals change two lines: big's heading gains a count and size, and a summary appears. The
    // summary is turned into four spaces and the same line is added to the plain side, so the
    // sides match only if every file line does.
    std::replace(with.begin(), with.end(), directory + "   ( 6,000 files, " + size + " B )",
                 directory);
    std::replace(with.begin(), with.end(), "1 directory, 6,000 files, " + size + " B",
                 std::string("    "));
    without.push_back("    ");
    std::sort(without.begin(), without.end());
    std::sort(with.begin(), with.end());
    EXPECT_EQ(with, without);
    // 6,000 files, the spacer before big, its heading and the added line.
    EXPECT_EQ(without.size(), 6003u);
}

TEST(PosixListing, TreeFarDeeperThanPathMax) {
    TreeFixture tree;
    const int depth = 5000;
    BuildChain(tree.Root(), depth, false);
    TestHost host;
    JobRunner job(host);
    std::string body = Body(job.Run(tree.Root(), 0));
    std::string deepest = tree.Root();
    for (int level = 0; level < depth; level++) deepest += "d/";
    ASSERT_GT(deepest.size(), 4096u * 2);
    // In the list view each level adds a spacer and a heading, so 10,000 line ends. The last line
    // is the deepest heading, written in full though longer than twice 4096.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 2 * depth);
    EXPECT_EQ(body.substr(body.size() - deepest.size() - 2), deepest + "\r\n");
}

// With few descriptors to spare, directories on the way down are let go and found again on the
// way back up; the listing is the same as with plenty.
TEST(PosixListing, FewDescriptorsGiveTheSameListing) {
    TreeFixture tree;
    BuildChain(tree.Root(), 300, true);
    TestHost plenty;
    JobRunner first(plenty);
    std::string expected = first.Run(tree.Root(), 1);
    // A soft limit of 64, fewer than the 300 levels, is set only after the first listing. The
    // second walk cannot keep a descriptor for every level, yet its body must match the first.
    RaisedLimit limit(64);
    TestHost scarce;
    JobRunner second(scarce);
    std::string listing = second.Run(tree.Root(), 1);
    EXPECT_EQ(Body(listing), Body(expected));
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6 + 4 * 300);
}

TEST(PosixListing, FailedWriteIsNotSuccess) {
    TreeFixture tree;
    tree.File("f");
    TestHost host;
    host.answerYes = false;
    CDirectoryReport job(host);
    // Writes to /dev/full fail with no space left on device. The run must return false, ask
    // nothing and report that reason.
    job.m_strOutputFile = "/dev/full";
    EXPECT_FALSE(job.Run(tree.Root().c_str(), ReportOptions()));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.errors,
              std::vector<std::string>{"/dev/full can not be written! No space left on device."});
}

TEST(PosixListing, FifoWithoutReaderIsRefusedAtOnce) {
    TreeFixture tree;
    // A blocking open for writing waits for a reader, so a job that did so would hang instead of
    // failing here.
    ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0666), 0);
    TestHost host;
    CDirectoryReport job(host);
    job.m_strOutputFile = tree.Path("fifo").c_str();
    EXPECT_FALSE(job.Run(tree.Root().c_str(), ReportOptions()));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.errors, std::vector<std::string>{tree.Path("fifo") + " can not be opened!"});
}

// Permissions mean nothing to root; ctest runs these once more without privileges.
class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0)
            GTEST_SKIP() << "root reads and writes everything; see core_tests_unprivileged";
    }
    TreeFixture tree;
    TestHost host;
};

TEST_F(Unprivileged, UnreadableDirectoryIsListedEmpty) {
    tree.File("locked/secret.txt").File("open/visible.txt");
    // Mode 0 removes read and search permission. locked still gets its heading, open is listed in
    // full, and the failure is reported with the system's reason; the mode is restored after.
    chmod(tree.Path("locked").c_str(), 0);
    JobRunner job(host);
    std::string root = tree.Root();
    EXPECT_EQ(
        SortedLines(Body(job.Run(root, 0))),
        SortedLines(CrLf({"    ", root + "locked/", "    ", root + "open/", "    visible.txt"})));
    EXPECT_EQ(host.failures, std::vector<std::string>{root + "locked/: Permission denied"});
    chmod(tree.Path("locked").c_str(), 0755);
}

TEST_F(Unprivileged, ReadOnlyOutputIsLeftAlone) {
    JobRunner job(host);
    // The runner's output file holds old and is made read-only. With the host answering no, the
    // run fails and the contents stay as they were.
    job.scratch.Text("listing.txt", "old");
    chmod(job.output.c_str(), 0444);
    host.answerYes = false;
    job.Run(tree.Root(), 1);
    EXPECT_FALSE(job.lastResult);
    EXPECT_EQ(host.errors, std::vector<std::string>{job.output + " can not be opened!"});
    EXPECT_EQ(ReadFile(job.output), "old");
}

// A replacement is made beside the old file; where no file can be made, the old one stays.
TEST_F(Unprivileged, NoReplacementInReadOnlyFolder) {
    // The folder allows no new entries while out.txt keeps its own mode. Even with the host
    // answering yes, the run fails and old remains.
    tree.Text("ro/out.txt", "old");
    chmod(tree.Path("ro").c_str(), 0555);
    JobRunner job(host);
    job.output = tree.Path("ro/out.txt");
    host.answerYes = true;
    job.Run(tree.Root(), 1);
    EXPECT_FALSE(job.lastResult);
    EXPECT_EQ(host.errors, std::vector<std::string>{job.output + " can not be opened!"});
    EXPECT_EQ(ReadFile(job.output), "old");
    chmod(tree.Path("ro").c_str(), 0755);
}

TEST_F(Unprivileged, OutputInReadOnlyFolder) {
    tree.Dir("ro");
    chmod(tree.Path("ro").c_str(), 0555);
    JobRunner job(host);
    job.output = tree.Path("ro/out.txt");
    job.Run(tree.Root(), 1);
    EXPECT_FALSE(job.lastResult);
    EXPECT_EQ(host.errors, std::vector<std::string>{job.output + " can not be opened!"});
    chmod(tree.Path("ro").c_str(), 0755);
}

}  // namespace

namespace {

// The fast local calendar of the walk, in zones with summer time north and south, a zone that
// changes at midnight, and one with an offset of minutes.
class CalendarZones : public ZoneTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalendarZones, AgreeWithLocaltime) {
    Use(GetParam());
    CLocalCalendar calendar;
    char fast[16], slow[16];
    // Each step of three days and 3,607 seconds moves the sample an hour and seven seconds later
    // in the day. Across 1938 to past 2100, every hour of the day is reached, and each sample is
    // checked again 30 minutes and 2 hours later.
    for (int64_t t = -1000000000; t < 5000000000; t += 86400 * 3 + 3607) {
        for (int64_t near : {t, t + 1800, t + 7200}) {
            std::string a(fast, calendar.FormatDate(CTime(near), fast));
            std::string b(slow, CTime(near).FormatDate(slow));
            ASSERT_EQ(a, b) << GetParam() << " " << near;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarZones,
                         ::testing::Values("Europe/Berlin", "America/Sao_Paulo", "Asia/Kathmandu",
                                           "Australia/Lord_Howe", "America/Havana",
                                           "CET-1CEST,M3.5.0,M10.5.0/3"));

}  // namespace
