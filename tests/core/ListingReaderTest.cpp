#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CJsonListingReader.h"
#include "CWalkEvents.h"
#include "TestSupport.h"

// A JSON listing read back gives the events the walk that wrote it gave, and documents that are
// not whole listings of ours are refused with what and where.

namespace {

// Every event as one line of text, so that two streams compare at a glance.
class RecordedEvents : public CListingEvents {
public:
    void EnterDirectory() override { lines.push_back("enter"); }
    void Entry(const CListedEntry& e) override {
        std::string line = std::string(e.isDirectory ? "dir " : "file ") + std::string(e.name);
        if (e.isLink)
            line += " link";
        if (e.hasSize)
            line += " size=" + std::to_string(e.size);
        // Times print as seconds, or "?" when absent.
        line += e.hasTime ? " time=" + std::to_string(e.modified.GetTime()) : " time=?";
        if (e.checksum.state == CFileChecksum::kDone)
            line += " sha=" + std::to_string(e.checksum.digest[0]) + "." +
                    std::to_string(e.checksum.digest[31]);
        if (e.checksum.state == CFileChecksum::kFailed)
            line += " error";
        if (e.entered)
            line += " entered";
        lines.push_back(line);
    }
    void LeaveDirectory(bool complete) override {
        lines.push_back(complete ? "leave" : "leave incomplete");
    }

    std::vector<std::string> lines;
};

// Names that JSON escapes or cannot hold as text, a link, a directory below the depth limit, one
// that cannot be read.
void ScriptNames(ScriptedHost& host) {
    // Here the link is a file, unlike the directory link of the option tests.
    ScriptedEntry link = File("link", 5, Noon(2011, 9, 3));
    link.isLink = true;
    // skip.o is the one name that variant 2's "*.o" exclude removes.
    host.Script("C:\\Data\\", {File("quote \"q\" \\ back\tslash", 1, Noon(2011, 9, 1)),
                               File("bad\xff\xfe.txt", 2, Noon(2011, 9, 2)), link,
                               File("skip.o", 3, Noon(2011, 9, 4)), Dir("sub", Noon(2011, 9, 5)),
                               File("\xe6\x97\xa5\xe6\x9c\xac", 4, Noon(2011, 9, 6))});
    // x carries CTime(0) as its date. deeper and locked lie one level below sub.
    host.Script("C:\\Data\\sub\\", {Dir("deeper", Noon(2011, 9, 7)), File("x", 9, CTime(0)),
                                    Dir("locked", Noon(2011, 9, 9))});
    // Reading locked fails. The walk reports that as the one "leave incomplete" seen in variants 0
    // and 1.
    host.Unreadable("C:\\Data\\sub\\locked\\");
    host.Script("C:\\Data\\sub\\deeper\\", {File("never", 1, Noon(2011, 9, 8))});
}

std::string WriteListing(JobRunner& job, const ReportOptions& options) {
    // The setter replaces all options with the given ones. It holds them by reference and is used
    // during Run.
    job.setUp = [&](ReportOptions& o) { o = options; };
    return job.Run("C:\\Data", 1, 0, 0);
}

RecordedEvents Walked(ScriptedHost& host, const ReportOptions& options) {
    RecordedEvents events;
    // Walks the same scripted tree in memory, with no file written, and records the events that
    // CWalkEvents forwards.
    CWalkEvents writer(events, false);
    CDirectoryReport report(host);
    report.WalkInto(writer, "C:\\Data\\", options);
    return events;
}

std::string Problem(const std::string& content) {
    {
        TreeFixture scratch;
        scratch.Text("doc.json", content);
        CJsonListingReader reader;
        RecordedEvents events;
        // A document is accepted only when both Open and Read succeed. Problem is taken from the
        // reader whichever step refused.
        if (reader.Open(scratch.Path("doc.json").c_str()) && reader.Read(events))
            return "";
        std::string problem = reader.Problem().GetString();
        // The path of the document begins the message; the rest is what the test looks at.
        EXPECT_EQ(problem.find(scratch.Path("doc.json")), 0u) << problem;
        // Stripping the path leaves expectations that hold wherever the scratch directory lies.
        return problem.substr(scratch.Path("doc.json").size());
    }
}

}  // namespace

TEST(ListingReader, GivesTheEventsOfTheWalkThatWroteIt) {
    ScriptedHost host;
    ScriptNames(host);
    ReportOptions options;
    options.format = ReportFormat::kJson;
    // There are three variants: 0 is plain, 1 adds totals and name order, and 2 excludes *.o with
    // maxDepth 2. The header must echo the depth and the number of excludes.
    for (int variant = 0; variant < 3; variant++) {
        options.totals = variant == 1;
        options.excludes = variant == 2 ? std::vector<CString>{"*.o"} : std::vector<CString>{};
        options.maxDepth = variant == 2 ? 2 : 0;
        options.sort = variant == 1 ? ReportSort::kName : ReportSort::kNone;
        JobRunner job(host);
        WriteListing(job, options);
        CJsonListingReader reader;
        ASSERT_TRUE(reader.Open(job.output.c_str())) << reader.Problem().GetString();
        EXPECT_EQ(reader.Head().layout, 1);
        EXPECT_EQ(std::string(reader.Head().directory.GetString()), "C:\\Data\\");
        EXPECT_EQ(reader.Head().maxDepth, options.maxDepth);
        EXPECT_EQ(reader.Head().excludes.size(), options.excludes.size());
        RecordedEvents read;
        ASSERT_TRUE(reader.Read(read)) << reader.Problem().GetString();
        const std::vector<std::string> walked = Walked(host, options).lines;
        EXPECT_EQ(read.lines, walked) << "variant " << variant;
        // At depth 2 locked is not entered, so variant 2 has no incomplete leave.
        EXPECT_EQ(std::count(walked.begin(), walked.end(), "leave incomplete"),
                  variant == 2 ? 0 : 1);
    }
}

TEST(ListingReader, TimestampsAsTheWriterWritesThem) {
    struct Case {
        const char* text;
        bool valid;
        int64_t seconds;
    } cases[] = {
        {"2011-09-15T10:00:00+00:00", true, 1316080800},
        {"2011-09-15T12:00:00+02:00", true, 1316080800},
        {"2011-09-15T04:30:00-05:30", true, 1316080800},
        {"2011-09-15T10:00:00Z", true, 1316080800},
        {"1902-01-01T00:00:00+00:00", true, -2145916800},
        {"2399-12-31T23:59:59+00:00", true, 13569465599},
        {"2011-09-15 10:00:00+00:00", false, 0},
        {"2011-13-15T10:00:00+00:00", false, 0},
        {"2011-09-15T10:00:00+0000", false, 0},
        {"2011-09-15T10:00:00", false, 0},
    };
    // The four valid 2011 forms name the same instant, 10:00 UTC, since +02:00 at 12:00 and -05:30
    // at 04:30 both subtract back to it. 1902 gives a negative count, and the 2399 value needs
    // more than 32 bits. Each refused form differs in one detail: a space for T, month 13, an
    // offset without its colon, or no offset.
    for (const Case& c : cases) {
        CTime time;
        EXPECT_EQ(CJsonListingReader::ParseTimestamp(c.text, time), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(time.GetTime(), c.seconds) << c.text;
        }
    }
}

// Every document cut short, wherever that happens, is refused: none is taken for a shorter tree.
TEST(ListingReader, EveryCutOffDocumentIsRefused) {
    ScriptedHost host;
    ScriptNames(host);
    ReportOptions options;
    options.format = ReportFormat::kJson;
    options.totals = true;
    JobRunner job(host);
    const std::string document = WriteListing(job, options);
    // trimmed drops trailing line breaks. Every shorter prefix, the empty one included, must be
    // refused, while trimmed and the whole document are both accepted.
    const std::string trimmed = document.substr(0, document.find_last_not_of("\r\n") + 1);
    for (size_t length = 0; length < trimmed.size(); length++) {
        const std::string problem = Problem(document.substr(0, length));
        ASSERT_FALSE(problem.empty()) << "cut at " << length;
        // The refusal must open with one of the two messages, whichever applies to that prefix.
        const bool said = problem.find(" is cut off at line ") == 0 ||
                          problem.find(" is not a listing of quorvel") == 0;
        EXPECT_TRUE(said) << "cut at " << length << ": " << problem;
    }
    EXPECT_EQ(Problem(trimmed), "");
    EXPECT_EQ(Problem(document), "");
}

TEST(ListingReader, RefusalsSayWhichAndWhere) {
    const std::string head =
        "{\"listing\": \"quorvel\", \"layout\": 1, \"directory\": \"/d/\", \"generated\": null, "
        "\"options\": {\"exclude\": [], \"max_depth\": 0, \"checksum\": false}, \"entries\": [\n";
    struct Case {
        std::string content;
        std::string problem;
    } cases[] = {
        {"", " is not a listing of quorvel: it is empty (line 1, column 1)"},
        {"[1, 2]",
         " is not a listing of quorvel: it does not begin with {\"listing\": "
         "\"quorvel\" (line 1, column 1)"},
        {"{\"directory\": \"/d/\", \"entries\": []}",
         " is not a listing of quorvel: it does not begin with {\"listing\": \"quorvel\" (line 1, "
         "column 2)"},
        {"{\"listing\": \"quorvel\", \"layout\": 2, \"entries\": []}",
         " has layout 2, which this version of quorvel does not know (line 1, column 34)"},
        {head + "  {\"name\": \"a\", \"type\": \"file\", \"size\": 1, \"modified\": null}",
         " is cut off at line 2, column 61: the listing ends before it is complete"},
        {head + "  {\"name\": \"a\", \"type\": \"fifo\"}\n]}",
         " is damaged at line 2, column 25: a type that is neither \"file\" nor \"directory\""},
        {head + "  {\"name\": \"a\", \"type\": \"file\", \"sha256\": \"00\"}\n]}",
         " is damaged at line 2, column 43: a checksum that is not 64 hexadecimal digits"},
        {head + "  {\"name\": \"a\", \"type\": \"file\", \"entries\": []}\n]}",
         " is damaged at line 2, column 44: a file with entries"},
        {head + "  {\"type\": \"file\"}\n]}",
         " is damaged at line 2, column 18: an entry without its name or type"},
        {head + "]}\n]}", " is damaged at line 3, column 1: more after the end of the listing"},
        {head + "  {\"name\": \"a\" \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 16: \",\" expected"},
        // Half a surrogate pair, alone, followed by another escape or by a character that is
        // not its other half, stands for no character at all.
        {head + "  {\"name\": \"a\\ud83d.txt\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 14: half of a surrogate pair (\\uD800 to \\uDFFF) "
         "alone"},
        {head + "  {\"name\": \"a\\ude00\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 14: half of a surrogate pair (\\uD800 to \\uDFFF) "
         "alone"},
        {head + "  {\"name\": \"\\ud83d\\u0041\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 13: half of a surrogate pair (\\uD800 to \\uDFFF) "
         "alone"},
        {head + "  {\"name\": \"\\ud83d\\ud83d\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 13: half of a surrogate pair (\\uD800 to \\uDFFF) "
         "alone"},
        {head + "  {\"name\": \"a\\u0000b\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 14: \\u0000, which no name can hold"},
        {head + "  {\"name\": \"ab\", \"name_bytes\": \"610062\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 32: the byte 00, which no name can hold"},
        // The brackets of a value passed over close in the order they opened.
        {head + "  {\"name\": \"a\", \"later\": [1, {\"b\": 2]], \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 37: \"}\" expected"},
        {head + "  {\"name\": \"a\", \"later\": {\"b\": [2}}, \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 34: \"]\" expected"},
        {head + "  {\"name\": \"" + std::string(2 << 20, 'n') + "\", \"type\": \"file\"}\n]}",
         " is damaged at line 2, column 12: a string longer than any name or path"},
    };
    // The content is cut to 300 characters in the failure message, so the 2,097,152-character name
    // (2 << 20) does not flood the output. That refusal points at its opening quote, column 12.
    for (const Case& c : cases)
        EXPECT_EQ(Problem(c.content), c.problem) << c.content.substr(0, 300);
}

// Fields a later version adds in the same layout are passed over, whatever they hold.
TEST(ListingReader, PassesOverFieldsItDoesNotKnow) {
    // The unknown values include nested arrays and objects, a string holding "]}" that must not
    // count as brackets, a number with sign, fraction and exponent, and fields after entries. The
    // one entry reads back with its escapes decoded and no time, because modified is null.
    const std::string document =
        "{\"listing\": \"quorvel\", \"layout\": 1, \"future\": {\"a\": [1, {\"b\": \"]}\"}], "
        "\"c\": -1.5e3}, \"directory\": \"/d/\", \"options\": {\"later\": true}, \"entries\": [\n"
        "  {\"name\": \"a\\u00e9\\n\", \"colour\": [\"red\", null], \"type\": \"file\", "
        "\"size\": 7, \"modified\": null}\n"
        "], \"tail\": {\"x\": []}}\n";
    TreeFixture scratch;
    scratch.Text("doc.json", document);
    CJsonListingReader reader;
    RecordedEvents events;
    ASSERT_TRUE(reader.Open(scratch.Path("doc.json").c_str())) << reader.Problem().GetString();
    ASSERT_TRUE(reader.Read(events)) << reader.Problem().GetString();
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"enter", "file a\xc3\xa9\n size=7 time=?", "leave"}));
}

// A listing that went through a tool that escapes every character beyond ASCII (as Python's
// json.dump does by default, or jq -a) reads back as the listing itself: a character beyond the
// first plane is one pair of surrogates.
TEST(ListingReader, EscapedCharactersReadAsTheCharactersThemselves) {
    ScriptedHost host;
    host.Script("C:\\Data\\", {File("smile\xf0\x9f\x98\x80.txt", 1, Noon(2011, 9, 1)),
                               File("caf\xc3\xa9", 2, Noon(2011, 9, 2)),
                               File("\xe6\x97\xa5\xe6\x9c\xac", 3, Noon(2011, 9, 3))});
    ReportOptions options;
    options.format = ReportFormat::kJson;
    JobRunner job(host);
    const std::string document = WriteListing(job, options);
    std::string escaped;
    for (size_t i = 0; i < document.size();) {
        const unsigned char c = static_cast<unsigned char>(document[i]);
        if (c < 0x80) {
            escaped += document[i++];
            continue;
        }
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        uint32_t code = c & (0x7F >> length);
        for (size_t k = 1; k < length; k++) code = code << 6 | (document[i + k] & 0x3F);
        i += length;
        auto escape = [&](uint32_t unit) {
            char text[16];
            std::snprintf(text, sizeof text, "\\u%04x", unit);
            escaped += text;
        };
        // Codes above 0xFFFF become a pair: 0xD800 plus the top ten bits of code minus 0x10000,
        // then 0xDC00 plus the low ten. For example, 0x10000 gives D800 and DC00.
        if (code >= 0x10000) {
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            escape(code);
        }
    }
    // Confirms the four-byte name really became a pair before the reads are compared.
    ASSERT_NE(escaped.find("smile\\ud83d\\ude00.txt"), std::string::npos) << escaped;
    auto read = [](const std::string& content) {
        TreeFixture scratch;
        scratch.Text("doc.json", content);
        CJsonListingReader reader;
        RecordedEvents events;
        EXPECT_TRUE(reader.Open(scratch.Path("doc.json").c_str()) && reader.Read(events))
            << reader.Problem().GetString();
        return events.lines;
    };
    const std::vector<std::string> plain = read(document);
    // The escaped and plain documents must read alike, and both must match a live walk.
    EXPECT_EQ(read(escaped), plain);
    EXPECT_EQ(plain, Walked(host, options).lines);
}
