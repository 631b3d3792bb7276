// The walk, fed a scripted tree of random names, sizes, dates and depths, in both views and
// with any annotation switches. Every entry must be listed exactly once, where it belongs, with
// the right connector, prefix and annotation; every line ends in CR LF; each directory is read
// once, one at a time, and a link is never entered.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CDirectoryReport.h"
#include "FuzzCheck.h"
#include "ScriptedHost.h"

namespace {

// Grow makes directories only above this depth, which bounds the recursion of Grow, Script and
// ExpectTree; kMaxEntries is one budget for the whole tree, not for each directory.
const int kMaxDepth = 80;
const int kMaxEntries = 3000;
const char kRoot[] = "C:\\Root\\";

struct Node {
    ScriptedEntry entry;
    bool readable = true;
    // A directory's children, used only when the entry is a directory; readable false makes Script
    // report the directory as unreadable.
    std::vector<Node> entries;  // in the order the enumeration gives them

    // Only such a directory shows lines below its own; a link or an unreadable directory is listed
    // as one line with nothing beneath it.
    bool Entered() const { return entry.isDirectory && !entry.isLink && readable; }
};

// Any bytes but the separator, a line break and zero; never "." or "..".
std::string Name(FuzzedDataProvider& input) {
    // The provider may hand back fewer bytes than asked once the input runs short, so the name can
    // come out empty; it then becomes "_", as "." becomes "._" and ".." becomes ".._".
    std::string name = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(1, 24));
    for (char& c : name) {
        if (c == '\\' || c == '\n' || c == '\0')
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        name += '_';
    return name;
}

// The budget is shared by reference across the recursion, so the whole tree holds at most
// kMaxEntries attempts; dirShare is a percentage, where 0 never makes a directory and 100 always
// does.
void Grow(FuzzedDataProvider& input, Node& directory, int depth, int dirShare, int& budget) {
    const size_t count = input.ConsumeIntegralInRange<size_t>(0, 8);
    std::set<std::string> names;
    for (size_t i = 0; i < count && budget > 0 && input.remaining_bytes() > 0; i++, budget--) {
        Node node;
        node.entry.name = Name(input);
        // Names are unique within a directory; a duplicate is dropped, but the loop's increment
        // still spends one of count and one of budget.
        if (!names.insert(node.entry.name).second)
            continue;
        node.entry.isDirectory =
            depth < kMaxDepth && input.ConsumeIntegralInRange<int>(0, 99) < dirShare;
        node.entry.length = input.ConsumeIntegral<uint64_t>();
        node.entry.lastWrite = CTime(
            input.ConsumeBool() ? input.ConsumeIntegralInRange<int64_t>(-5000000000, 50000000000)
                                : input.ConsumeIntegral<int64_t>());
        if (node.entry.isDirectory) {
            // Kind 0 is a link, which counts as readable but is never entered; kind 1 is an
            // unreadable directory; kinds 2 to 15 are plain directories.
            const int kind = input.ConsumeIntegralInRange<int>(0, 15);
            node.entry.isLink = kind == 0;
            node.readable = kind != 1;
            if (node.Entered())
                Grow(input, node, depth + 1, dirShare, budget);
        }
        directory.entries.push_back(std::move(node));
    }
}

// Records each path in visits, depth first, in the order the walk must open them; an unreadable
// directory is still visited, and a link is never scripted or visited.
void Script(ScriptedHost& host, const Node& directory, const std::string& path,
            std::vector<std::string>& visits) {
    visits.push_back(path);
    if (!directory.readable) {
        host.Unreadable(path);
        return;
    }
    std::vector<ScriptedEntry> entries;
    for (const Node& node : directory.entries) entries.push_back(node.entry);
    host.Script(path, entries);
    // The walk reads a directory's subdirectories after all of its files, in their order.
    for (const Node& node : directory.entries) {
        if (node.entry.isDirectory && !node.entry.isLink)
            Script(host, node, path + node.entry.name + "\\", visits);
    }
}

// The size with separators before the third, sixth and ninth digit from the right only.
std::string SizeText(uint64_t length) {
    const std::string digits = std::to_string(length);
    std::string text;
    for (size_t i = 0; i < digits.size(); i++) {
        text += digits[i];
        const size_t fromRight = digits.size() - 1 - i;
        // For 1234567, seven digits: i = 0 is 6 from the right and i = 3 is 3, giving "1,234,567";
        // a 20-digit value keeps its top digits unseparated.
        if (fromRight == 9 || fromRight == 6 || fromRight == 3)
            text += ',';
    }
    return text;
}

std::string DateText(CTime time) {
    // FormatDate returns the number of characters it wrote, so the string takes exactly those.
    char text[16];
    return std::string(text, time.FormatDate(text));
}

struct Switches {
    // Raw values from 0 to 2, kept as drawn; Annotation treats only 1 as on.
    int32_t size, time;
};

std::string Annotation(const ScriptedEntry& entry, Switches on) {
    // A directory carries only a date; with the time switch off it carries nothing.
    if (entry.isDirectory)
        return on.time == 1 ? "   ( " + DateText(entry.lastWrite) + " )" : "";
    if (on.size != 1 && on.time != 1)
        return "";
    // With size on and time off, a 1234-byte file gets "   ( 1,234 B, )": the comma stays and the
    // date is left out.
    std::string text = "   ( ";
    if (on.size == 1)
        text += SizeText(entry.length) + " B, ";
    return text + (on.time == 1 ? DateText(entry.lastWrite) + " )" : ")");
}

void ExpectTree(const Node& directory, const std::string& prefix, Switches on,
                std::vector<std::string>& lines) {
    std::vector<const Node*> subdirectories;
    for (const Node& node : directory.entries) {
        if (node.entry.isDirectory)
            subdirectories.push_back(&node);
    }
    // Files get a continuing bar only when subdirectories follow below them; otherwise four
    // spaces.
    const std::string inner = prefix + (subdirectories.empty() ? "    " : "|   ");
    for (const Node& node : directory.entries) {
        if (!node.entry.isDirectory)
            lines.push_back(inner + node.entry.name + Annotation(node.entry, on));
    }
    for (const Node* node : subdirectories) {
        // Pointers are compared, so the last subdirectory is recognised even if another has equal
        // fields.
        const bool last = node == subdirectories.back();
        lines.push_back(inner);
        // The last subdirectory gets "|___", and its children are indented with spaces, so no bar
        // runs on below it.
        lines.push_back(prefix + (last ? "|___" : "|---") + node->entry.name +
                        Annotation(node->entry, on));
        if (node->Entered())
            ExpectTree(*node, prefix + (last ? "    " : "|   "), on, lines);
    }
}

// The list view indents files by four spaces and names each subdirectory by its full path, ending
// in a backslash, after a line of four spaces.
void ExpectList(const Node& directory, const std::string& path, Switches on,
                std::vector<std::string>& lines) {
    for (const Node& node : directory.entries) {
        if (!node.entry.isDirectory)
            lines.push_back("    " + node.entry.name + Annotation(node.entry, on));
    }
    for (const Node& node : directory.entries) {
        if (!node.entry.isDirectory)
            continue;
        const std::string subpath = path + node.entry.name + "\\";
        lines.push_back("    ");
        lines.push_back(subpath + Annotation(node.entry, on));
        if (node.Entered())
            ExpectList(node, subpath, on, lines);
    }
}

// The output file's bytes, kept in memory.
class CapturedOutput : public COutputFile {
public:
    explicit CapturedOutput(std::string& bytes) : m_bytes(bytes) {}

protected:
    bool WriteBytes(const char* data, size_t length) override {
        m_bytes.append(data, length);
        return true;
    }

private:
    std::string& m_bytes;
};

class FuzzHost : public ScriptedHost {
public:
    bool OpenOutput(CTextStream& stream, const CString& path, const char* mode) override {
        // The path is ignored: every byte ends up in bytes, whatever m_strOutputFile names.
        return stream.Open(std::make_unique<CapturedOutput>(bytes), path, mode);
    }
    std::string bytes;
};

}  // namespace

// Dates are local: a zone with summer time makes them interesting.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Half the time 0, the list view; otherwise any int32, which is the tree view unless it
    // happens to be 0.
    const int32_t style = input.ConsumeBool() ? 0 : input.ConsumeIntegral<int32_t>();
    const Switches on{input.ConsumeIntegralInRange<int32_t>(0, 2),
                      input.ConsumeIntegralInRange<int32_t>(0, 2)};
    const int dirShare = input.ConsumeIntegralInRange<int>(0, 100);
    Node root;
    int budget = kMaxEntries;
    Grow(input, root, 0, dirShare, budget);

    FuzzHost host;
    std::vector<std::string> visits;
    // The whole tree is scripted before the job runs, so the host can answer every enumeration the
    // walk starts.
    Script(host, root, kRoot, visits);
    CDirectoryReport job(host);
    job.m_strOutputFile = "/dev/null";
    // Only a switch that holds exactly 1 is on, as for the stored settings.
    ReportOptions options;
    options.view = style != 0 ? ReportView::kTree : ReportView::kList;
    options.sizes = on.size == 1;
    options.dates = on.time == 1;
    FUZZ_CHECK(job.Run("C:\\Root", options));

    char stamp[32];
    const size_t stampLength = host.now.FormatDateTime(stamp);
    // The expected header: two empty lines, a rule of 19 stars, the host's time followed by " *",
    // the rule again, then the root path.
    std::vector<std::string> lines = {"",
                                      "",
                                      std::string(19, '*'),
                                      std::string(stamp, stampLength) + " *",
                                      std::string(19, '*'),
                                      kRoot};
    if (style == 0)
        ExpectList(root, kRoot, on, lines);
    else
        ExpectTree(root, "", on, lines);
    std::string expected;
    // Every line ends in CR LF, the last one included.
    for (const std::string& line : lines) expected += line + "\r\n";

    const std::string& written = host.bytes;
    for (size_t i = 0; i < written.size(); i++) {
        // Each LF must follow a CR, checked on its own so that a bare LF fails here, apart from
        // any other difference.
        if (written[i] == '\n')
            FUZZ_CHECK(i > 0 && written[i - 1] == '\r');
    }
    if (written != expected) {
        size_t line = 0, at = 0;
        // Advances to the first differing byte, counting the LFs passed, so the message can name
        // the line.
        while (at < written.size() && at < expected.size() && written[at] == expected[at])
            line += written[at++] == '\n';
        std::fprintf(stderr, "the listing differs in line %zu (byte %zu)\n", line + 1, at);
        FUZZ_CHECK(written == expected);
    }
    // Each directory opened exactly once, in the order Script recorded; a link never appears here.
    FUZZ_CHECK(host.opened == visits);
    // Every enumeration is closed by the end, and no two were ever open at once.
    FUZZ_CHECK(host.openEnumerations == 0 && host.mostOpenEnumerations <= 1);
    return 0;
}
