/*
 * Checks the pieces each document writer is built from: the timestamp formatter, JSON string
 * escaping, HTML text escaping and CSV field quoting. It then runs whole jobs on scripted trees
 * through JobRunner and compares the JSON, HTML and CSV they write. Expected times are made with
 * the same CLocalCalendar the writers use, so the whole-document checks hold in any zone. The
 * timestamp checks compare against the platform's own local conversion.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CCsvWriter.h"
#include "CHtmlWriter.h"
#include "CJsonWriter.h"
#include "CLocalCalendar.h"
#include "TestSupport.h"

// The JSON and HTML forms of a listing, on scripted trees.

namespace {

// FormatTimestamp returns how many characters it wrote, and that count bounds the string.
std::string Iso(CTime time) {
    CLocalCalendar calendar;
    char text[CLocalCalendar::kTimestampLength];
    return std::string(text, calendar.FormatTimestamp(time, text));
}

std::string Html(const std::string& text) {
    CString line;
    CHtmlWriter::AppendText(line, text);
    return line.GetString();
}

// Counts overlapping matches too, since each search starts one character past the last match.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Returns a setup step that copies the format and totals flag into the job's report options.
std::function<void(ReportOptions&)> Format(ReportFormat format, bool totals) {
    return [=](ReportOptions& job) {
        job.format = format;
        job.totals = totals;
    };
}

TEST(Timestamp, LocalTimeWithItsOffset) {
    CLocalCalendar calendar;
    char text[CLocalCalendar::kTimestampLength];
    // The tests run with TZ=UTC.
    EXPECT_EQ(std::string(text, calendar.FormatTimestamp(CTime(1316080800), text)),
              "2011-09-15T10:00:00+00:00");
    EXPECT_EQ(std::string(text, calendar.FormatTimestamp(CTime(-2145916800), text)),
              "1902-01-01T00:00:00+00:00");
    EXPECT_EQ(std::string(text, calendar.FormatTimestamp(CTime(13569465599), text)),
              "2399-12-31T23:59:59+00:00");
    // A time out of the calendar's range writes nothing and returns 0.
    EXPECT_EQ(calendar.FormatTimestamp(CTime(INT64_MIN), text), 0u);
}

// The local time of the platform's conversion, and the offset that takes UTC there, in
// whatever zone the tests run.
TEST(Timestamp, AgreesWithThePlatformsLocalTime) {
    using namespace std::chrono;
    CLocalCalendar calendar;
    // Samples the range every 7777777 seconds, converting each time with CTime::ToLocal.
    for (int64_t t = -2208988800LL; t < 13569465600LL; t += 7777777) {
        CTime::LocalTime local;
        ASSERT_TRUE(CTime(t).ToLocal(local));
        const sys_days day = year(local.year) / local.month / local.day;
        // Reads the local fields as if they were UTC and subtracts the real time, which leaves the
        // zone offset in seconds. If the clock reads 11:00 when UTC is 10:00, the offset is 3600,
        // written "+01:00".
        const int64_t offset = duration_cast<seconds>(day.time_since_epoch()).count() +
                               local.hour * 3600 + local.minute * 60 + local.second - t;
        char text[CLocalCalendar::kTimestampLength];
        const std::string got(text, calendar.FormatTimestamp(CTime(t), text));
        // An offset of seconds cannot be written: such a time is given in UTC.
        if (offset % 60 != 0) {
            // A time whose offset has leftover seconds is written in UTC with a trailing Z.
            EXPECT_EQ(got.back(), 'Z') << t;
            continue;
        }
        char expected[40];
        // The offset is written from its absolute value with its own sign: -5400 gives "-01:30".
        snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.year,
                 local.month, local.day, local.hour, local.minute, local.second,
                 offset < 0 ? '-' : '+', static_cast<int>(std::abs(offset) / 3600),
                 static_cast<int>(std::abs(offset) / 60 % 60));
        EXPECT_EQ(got, expected) << t;
    }
}

TEST(Json, StringsAreEscapedAndNamesThatAreNotUtf8Marked) {
    struct {
        std::string text, json;
        bool valid;
    } cases[] = {
        {"plain.txt", "\"plain.txt\"", true},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", true},
        {"back\\slash", "\"back\\\\slash\"", true},
        {std::string("nul\0x", 5), "\"nul\\u0000x\"", true},
        {"\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"", true},
        {"<&>'", "\"<&>'\"", true},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\"", true},
        {"bad\xFF\xFE", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\"", false},
        {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\"", false},
    };
    for (const auto& c : cases) {
        CString line;
        // AppendString returns true only when the text needed no replacing.
        EXPECT_EQ(CJsonWriter::AppendString(line, c.text), c.valid) << c.text;
        EXPECT_EQ(std::string(line.GetString(), line.GetLength()), c.json) << c.text;
    }
}

// The whole document of the worked example, with totals: every field, whatever -s and -d say.
TEST(Json, WholeDocument) {
    // The root's path gains a trailing backslash, doubled as JSON requires. With totals, each
    // directory carries its files and size, and an empty directory closes its entries on its own
    // line.
    ScriptedHost host;
    ScriptTreeExample(host);
    JobRunner job(host);
    job.setUp = Format(ReportFormat::kJson, true);
    const std::string document = job.Run("C:\\Data", 1, 0, 0);
    auto file = [](const char* name, uint64_t size, CTime time) {
        return std::string("{\"name\": \"") + name +
               "\", \"type\": \"file\", \"size\": " + std::to_string(size) + ", \"modified\": \"" +
               Iso(time) + "\"}";
    };
    auto dir = [](const char* name, CTime time, int files, uint64_t size) {
        return std::string("{\"name\": \"") + name + "\", \"type\": \"directory\", " +
               "\"modified\": \"" + Iso(time) + "\", \"files\": " + std::to_string(files) +
               ", \"size\": " + std::to_string(size) + ", \"entries\": [";
    };
    // The head says what the document is and the options that decide what it holds.
    EXPECT_EQ(document, CrLf({"{\"listing\": \"quorvel\", \"layout\": 1, \"directory\": "
                              "\"C:\\\\Data\\\\\", \"generated\": \"" +
                                  Iso(host.now) +
                                  "\", \"options\": {\"exclude\": [], \"max_depth\": 0, "
                                  "\"checksum\": false}, \"entries\": [",
                              "  " + file("notes.txt", 1234567, Noon(2011, 9, 15)) + ",",
                              "  " + file("readme.txt", 80, Noon(2011, 9, 1)) + ",",
                              "  " + dir("Photos", Noon(2011, 8, 1), 1, 52340),
                              "    " + file("a.jpg", 52340, Noon(2011, 8, 1)) + ",",
                              "    " + dir("Old", Noon(2011, 8, 1), 0, 0) + "]}", "  ]},",
                              "  " + dir("Work", Noon(2011, 9, 10), 1, 9876),
                              "    " + file("plan.doc", 9876, Noon(2011, 9, 10)) + ",",
                              "    " + dir("Drafts", Noon(2011, 9, 10), 0, 0) + "]}", "  ]}",
                              "], \"directories\": 4, \"files\": 4, \"size\": 1296863}"}));
}

// Links, a name that is not UTF-8, a directory not entered (the depth) and one that is.
TEST(Json, LinksNamesAndDepth) {
    ScriptedHost host;
    // A link with a quote, markup characters, a control and a bad byte in its name: the JSON name
    // is escaped and replaced, and name_bytes keeps the raw bytes in hex.
    ScriptedEntry fileLink = File("q\"<&\x01\xFF", 3, Noon(2020, 1, 1));
    fileLink.isLink = true;
    ScriptedEntry dirLink = Dir("d", Noon(2020, 1, 2));
    dirLink.isLink = true;
    host.Script("R:\\", {fileLink, dirLink, Dir("e", Noon(2020, 1, 3))});
    host.Script("R:\\e\\", {Dir("deep", Noon(2020, 1, 4))});
    host.Script("R:\\e\\deep\\", {File("never")});
    JobRunner job(host);
    job.setUp = [](ReportOptions& report) {
        report.format = ReportFormat::kJson;
        // With a depth of 2, e is opened but deep is only listed, so the host opens just two
        // directories. The directory link d is not entered, and without totals directory objects
        // carry no files or size.
        report.maxDepth = 2;
    };
    const std::string document = job.Run("R:\\", 0, 1, 1);
    const std::string t1 = Iso(Noon(2020, 1, 1)), t2 = Iso(Noon(2020, 1, 2)),
                      t3 = Iso(Noon(2020, 1, 3)), t4 = Iso(Noon(2020, 1, 4));
    // The head line is skipped by starting after the first CR LF.
    EXPECT_EQ(
        document.substr(document.find("\r\n") + 2),
        CrLf({"  {\"name\": \"q\\\"<&\\u0001\xEF\xBF\xBD\", \"name_bytes\": "
              "\"71223c2601ff\", \"type\": \"file\", \"size\": 3, \"modified\": \"" +
                  t1 + "\", \"link\": true},",
              "  {\"name\": \"d\", \"type\": \"directory\", \"modified\": \"" + t2 +
                  "\", \"link\": true},",
              "  {\"name\": \"e\", \"type\": \"directory\", \"modified\": \"" + t3 +
                  "\", \"entries\": [",
              "    {\"name\": \"deep\", \"type\": \"directory\", \"modified\": \"" + t4 + "\"}",
              "  ]}", "]}"}));
    EXPECT_EQ(host.opened, (std::vector<std::string>{"R:\\", "R:\\e\\"}));
}

// Markup characters are escaped, so a written "&amp;" becomes "&amp;amp;". Controls appear in
// caret form inside a ctl span (0x01 as ^A, tab as ^I, 0x7f as ^?), and a bad byte is replaced.
TEST(Html, TextIsEscapedControlsShownAndBadBytesReplaced) {
    struct {
        std::string text, html;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"<b>&amp;\"it's\"", "&lt;b&gt;&amp;amp;&quot;it&#39;s&quot;"},
        {"a\x01z\x7f", "a<span class=\"ctl\">^A</span>z<span class=\"ctl\">^?</span>"},
        {"tab\there", "tab<span class=\"ctl\">^I</span>here"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Html(c.text), c.html) << c.text;
}

TEST(Html, WholePage) {
    ScriptedHost host;
    ScriptTreeExample(host);
    // A file whose name is markup is added to Drafts; it must come out escaped, never as a script.
    host.Script("C:\\Data\\Work\\Drafts\\", {File("<script>alert(1)</script>&.txt", 7)});
    JobRunner job(host);
    job.setUp = Format(ReportFormat::kHtml, true);
    const std::string page = job.Run("C:\\Data", 1);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>C:\\Data\\ \xE2\x80\x93 09/12/11 13:05:22</title>"),
              std::string::npos);
    EXPECT_NE(page.find("<h1>C:\\Data\\</h1>"), std::string::npos);
    // One row per entry, files plain; folders of the first two levels open.
    EXPECT_EQ(Count(page, "\r\n<li"), 9u);
    EXPECT_EQ(Count(page, "\r\n<li>"), 5u);
    EXPECT_EQ(Count(page, "<details open>"), 4u);
    EXPECT_EQ(Count(page, "</details>"), 4u);
    EXPECT_EQ(Count(page, "<ul"), Count(page, "</ul>"));
    // A row's first cell opens with a tab, which parts the name from the cells in the text.
    EXPECT_NE(page.find("<li class=\"o\"><details open><summary>Photos<i>\t1 file</i>"
                        "<i>52,340 B</i><i>08/01/11</i></summary>\r\n<ul>\r\n"
                        "<li>a.jpg<i>\t52,340 B</i><i>08/01/11</i>\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;.txt"), std::string::npos);
    // The one script is the search's, at the end; paths are joined with the root's separator.
    EXPECT_EQ(Count(page, "<script"), 1u);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_LT(page.find("<p class=\"totals\">"), page.find("<script>"));
    EXPECT_NE(page.find("<form class=\"search\" id=\"search\" role=\"search\" hidden>"),
              std::string::npos);
    EXPECT_NE(page.find("<ul class=\"tree\" data-separator=\"\\\">"), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
    // The total is the example tree's 1296863 bytes plus the 7 of the added file.
    EXPECT_NE(page.find("<p class=\"totals\">4 directories, 5 files, 1,296,870 B</p>"),
              std::string::npos);
    // Eighteen characters: the closing body and html tags, each followed by CR LF.
    EXPECT_EQ(page.substr(page.size() - 18), "</body>\r\n</html>\r\n");
}

// Deeper folders are closed on the screen, so that the browser need not lay them out; the
// print style opens them all.
TEST(Html, FoldersBelowTheFirstTwoLevelsClosed) {
    // A chain a, b, c of nested folders: a and b sit on the first two levels and stay open, c is
    // closed, and the print rule makes closed contents visible.
    ScriptedHost host;
    host.Script("C:\\Data\\", {Dir("a", Noon(2011, 1, 1))});
    host.Script("C:\\Data\\a\\", {Dir("b", Noon(2011, 1, 1))});
    host.Script("C:\\Data\\a\\b\\", {Dir("c", Noon(2011, 1, 1))});
    host.Script("C:\\Data\\a\\b\\c\\", {File("x", 1, Noon(2011, 1, 1))});
    JobRunner job(host);
    job.setUp = Format(ReportFormat::kHtml, false);
    const std::string page = job.Run("C:\\Data", 1);
    EXPECT_NE(page.find("<details open><summary>a<i>\t"), std::string::npos);
    EXPECT_NE(page.find("<details open><summary>b<i>\t"), std::string::npos);
    EXPECT_NE(page.find("<details><summary>c<i>\t"), std::string::npos);
    EXPECT_NE(
        page.find("details::details-content { content-visibility: visible; display: block; }"),
        std::string::npos);
}

// A field is quoted only when it holds a comma, a quote, LF or CR, with inner quotes doubled.
// Spaces, tabs and the empty field stay bare, and a bad byte is replaced.
TEST(Csv, FieldsQuotedOnlyWhereTheyMustBe) {
    struct {
        std::string text, field;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" spaces \t", " spaces \t"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        CString line;
        CCsvWriter::AppendField(line, c.text);
        EXPECT_EQ(line.GetString(), c.field) << c.text;
    }
}

// Paths relative to the listed directory with its separator, directories with their totals,
// times as in JSON; a name with a line break keeps it inside its quotes while records end in
// CR LF.
TEST(Csv, WholeListing) {
    ScriptedHost host;
    ScriptTreeExample(host);
    // A name with a comma, quotes and a line break, so its record must be quoted while the line
    // break stays inside the quotes.
    host.Script("C:\\Data\\Work\\Drafts\\", {File("a,\"b\"\nc", 7, Noon(2011, 9, 11))});
    JobRunner job(host);
    job.setUp = Format(ReportFormat::kCsv, true);
    const std::string csv = job.Run("C:\\Data", 1);
    const std::string t1 = Iso(Noon(2011, 9, 15)), t2 = Iso(Noon(2011, 9, 1)),
                      t3 = Iso(Noon(2011, 8, 1)), t4 = Iso(Noon(2011, 9, 10)),
                      t5 = Iso(Noon(2011, 9, 11));
    // Directory rows give their total size, so Work is 9883: plan.doc's 9876 plus the 7 bytes
    // added to Drafts. The sha256 and error fields stay empty.
    EXPECT_EQ(csv,
              "path,type,size,modified,sha256,error\r\n"
              "notes.txt,file,1234567," +
                  t1 +
                  ",,\r\n"
                  "readme.txt,file,80," +
                  t2 +
                  ",,\r\n"
                  "Photos,directory,52340," +
                  t3 +
                  ",,\r\n"
                  "Photos\\a.jpg,file,52340," +
                  t3 +
                  ",,\r\n"
                  "Photos\\Old,directory,0," +
                  t3 +
                  ",,\r\n"
                  "Work,directory,9883," +
                  t4 +
                  ",,\r\n"
                  "Work\\plan.doc,file,9876," +
                  t4 +
                  ",,\r\n"
                  "Work\\Drafts,directory,7," +
                  t4 +
                  ",,\r\n"
                  "\"Work\\Drafts\\a,\"\"b\"\"\nc\",file,7," +
                  t5 + ",,\r\n");
}

}  // namespace
