/*
 * Checks the text pieces of a listing line: sizes grouped by commas, the bracketed annotation
 * after a name as the size and time switches choose it, dates as month, day and two-digit year,
 * names whose control bytes show as caret letters, and the trailing separator added to a folder
 * path.
 */
#include <gtest/gtest.h>

#include "CDirectoryReport.h"
#include "CEntryText.h"
#include "ScriptedHost.h"

namespace {

TEST(Annotation, SizeText) {
    // At most three commas are placed: 1000000000000 gives "1000,000,000,000" and the largest
    // uint64_t gives "18446744073,709,551,615".
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {2147483648ULL, "2,147,483,648"},
        {4294967296ULL, "4,294,967,296"},
        {999999999999ULL, "999,999,999,999"},
        {1000000000000ULL, "1000,000,000,000"},
        {18446744073709551615ULL, "18446744073,709,551,615"},
    };
    for (const auto& [length, text] : cases)
        EXPECT_EQ(CEntryText::FormatSizeText(length), CString(text)) << length;
}

TEST(Annotation, FileAnnotationBySwitches) {
    struct {
        int size, time;
        const char* line;
    } cases[] = {
        {1, 1, "report.doc   ( 1,234,567 B, 09/15/11 )"},
        {1, 0, "report.doc   ( 1,234,567 B, )"},
        {0, 1, "report.doc   ( 09/15/11 )"},
        {0, 0, "report.doc"},
        {2, 1, "report.doc   ( 09/15/11 )"},
        {1, -1, "report.doc   ( 1,234,567 B, )"},
    };
    for (const auto& c : cases) {
        CString line = "report.doc";
        CEntryText::AppendFileAnnotation(line, "1,234,567", "09/15/11", c.size, c.time);
        EXPECT_EQ(line, CString(c.line)) << c.size << "," << c.time;
    }
}

TEST(Annotation, DirectoryAnnotationHasOnlyTheDate) {
    CString on = "Photos", off = "Photos";
    CEntryText::AppendDirectoryAnnotation(on, "09/15/11", 1);
    CEntryText::AppendDirectoryAnnotation(off, "09/15/11", 0);
    EXPECT_EQ(on, CString("Photos   ( 09/15/11 )"));
    EXPECT_EQ(off, CString("Photos"));
}

TEST(Annotation, EmptyDateKeepsItsFrame) {
    CString both = "f", date = "f";
    // An empty date keeps its frame: "0 B," and then a space on either side of the empty date.
    CEntryText::AppendFileAnnotation(both, "0", "", 1, 1);
    CEntryText::AppendFileAnnotation(date, "", "", 0, 1);
    EXPECT_EQ(both, CString("f   ( 0 B,  )"));
    EXPECT_EQ(date, CString("f   (  )"));
}

// The tests run with TZ=UTC: dates are those of UTC, far outside 1970 to 2038 too.
TEST(Annotation, DateTextIsMonthDayYear) {
    // Only the year's last two digits show, so 2106 gives 06 and 3001 gives 01; CTime(-1) falls on
    // the day before CTime(0).
    const std::pair<CTime, const char*> cases[] = {
        {Noon(2011, 9, 15), "09/15/11"},  {Noon(2000, 1, 1), "01/01/00"},
        {CTime(0), "01/01/70"},           {CTime(-1), "12/31/69"},
        {Noon(1969, 7, 20), "07/20/69"},  {Noon(1920, 2, 29), "02/29/20"},
        {Noon(2038, 1, 20), "01/20/38"},  {Noon(2106, 2, 8), "02/08/06"},
        {Noon(3001, 12, 31), "12/31/01"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(CEntryText::FormatDateText(time), CString(text)) << time.GetTime();
}

TEST(Annotation, TimeWithoutCalendarGivesEmptyText) {
    // Both extremes lie outside any calendar, so the date text is empty.
    EXPECT_EQ(CEntryText::FormatDateText(CTime(INT64_MIN)), CString(""));
    EXPECT_EQ(CEntryText::FormatDateText(CTime(INT64_MAX)), CString(""));
}

TEST(Annotation, EnsureTrailingBackslash) {
    // The given separator is added only when the path does not already end in it, so an empty path
    // becomes the separator alone.
    EXPECT_EQ(CDirectoryReport::EnsureTrailingBackslash("C:\\Data", '\\'), CString("C:\\Data\\"));
    EXPECT_EQ(CDirectoryReport::EnsureTrailingBackslash("C:\\", '\\'), CString("C:\\"));
    EXPECT_EQ(CDirectoryReport::EnsureTrailingBackslash("", '\\'), CString("\\"));
    EXPECT_EQ(CDirectoryReport::EnsureTrailingBackslash("/tmp/x", '/'), CString("/tmp/x/"));
    EXPECT_EQ(CDirectoryReport::EnsureTrailingBackslash("/", '/'), CString("/"));
}

}  // namespace

namespace {

// Every byte value at every place of names longer and shorter than a word, against the byte by
// byte rule: a control character as "^X", every other byte as it is.
TEST(Annotation, NamesKeepToTheirLineWhateverTheBytes) {
    // Lengths around 8 put the changed byte before, inside and after a word's width.
    for (size_t length : {1, 7, 8, 9, 17, 24}) {
        for (size_t at = 0; at < length; at++) {
            for (int value = 0; value < 256; value++) {
                std::string name(length, 'a');
                name[at] = static_cast<char>(value);
                // The two writes hold values summing to 0xff; where at is the middle of an odd
                // length, as 4 of 9, the second write wins.
                name[length - 1 - at] = static_cast<char>(0xff - value);
                std::string expected;
                for (unsigned char c : name) {
                    if (c < 0x20 || c == 0x7F) {
                        expected += '^';
                        // Byte 0x01 becomes "^A" since 0x01 + 0x40 is 'A', and 0x7F becomes "^?";
                        // bytes from 0x80 on are kept as they are.
                        expected += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
                    } else {
                        expected += static_cast<char>(c);
                    }
                }
                // The "> " prefix checks that AppendName adds to the line and leaves what is
                // already there.
                CString line("> ");
                CEntryText::AppendName(line, name);
                // ASSERT stops at the first mismatch rather than reporting thousands of failures.
                ASSERT_EQ(std::string(line.View()), "> " + expected)
                    << "length " << length << ", byte " << value << " at " << at;
            }
        }
    }
}

}  // namespace
