#include "CHtmlWriter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CEntryText.h"
#include "CJsonWriter.h"
#include "CPageFiles.h"
#include "CPageSearch.h"
#include "CUtf8.h"

using namespace std::string_view_literals;

namespace {

const size_t kDateTextCapacity = 8;

// A control character is shown as the terminal shows it, "^A" for 0x01, "^?" for 0x7F, marked.
void AppendControl(CString& line, unsigned char c) {
    line += "<span class=\"ctl\">"sv;
    CEntryText::AppendControl(line, c);
    line += "</span>"sv;
}

}  // namespace

CHtmlWriter::CHtmlWriter(CTextStream& output, bool bTotals, bool bChecksums)
    : m_output(output), m_bTotals(bTotals), m_bChecksums(bChecksums) {}

CListingWriter::Needs CHtmlWriter::GetNeeds() const {
    Needs needs;
    needs.sizes = needs.dates = needs.links = true;
    needs.checksums = m_bChecksums;
    return needs;
}

void CHtmlWriter::AppendText(CString& line, std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        size_t length = 1;
        uint32_t code;
        switch (c) {
            case '&':
                line += "&amp;"sv;
                break;
            case '<':
                line += "&lt;"sv;
                break;
            case '>':
                line += "&gt;"sv;
                break;
            case '"':
                line += "&quot;"sv;
                break;
            case '\'':
                line += "&#39;"sv;
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendControl(line, c);
                else if (c < 0x80)
                    line += static_cast<char>(c);
                else if (CUtf8::Decode(text, pos, code, length))
                    line += text.substr(pos, length);
                else
                    line += "\xEF\xBF\xBD"sv;
        }
        pos += length;
    }
}

void CHtmlWriter::Begin(const CString& root, CTime now) {
    char stamp[32];
    const std::string_view when(stamp, now.FormatDateTime(stamp));
    char iso[CLocalCalendar::kTimestampLength];
    const std::string_view isoWhen(iso, m_calendar.FormatTimestamp(now, iso));
    m_output.WriteLine("<!DOCTYPE html>"sv);
    m_output.WriteLine("<html lang=\"en\">"sv);
    m_output.WriteLine("<head>"sv);
    m_output.WriteLine("<meta charset=\"utf-8\">"sv);
    m_line.Assign("<title>"sv);
    AppendText(m_line, root.View());
    m_line += " \xE2\x80\x93 "sv;
    m_line += when;
    m_line += "</title>"sv;
    m_output.WriteLine(m_line.View());
    WriteStyle();
    m_output.WriteLine("</head>"sv);
    m_output.WriteLine("<body>"sv);
    m_line.Assign("<h1>"sv);
    AppendText(m_line, root.View());
    m_line += "</h1>"sv;
    m_output.WriteLine(m_line.View());
    m_line.Assign("<p class=\"generated\">Listed <time datetime=\""sv);
    m_line += isoWhen;
    m_line += "\">"sv;
    m_line += when;
    m_line += "</time></p>"sv;
    m_output.WriteLine(m_line.View());
    m_output.WriteLine(CPageSearch::kForm);
    // The search's paths are joined with the listed directory's own separator.
    m_line.Assign("<ul class=\"tree\" data-separator=\""sv);
    AppendText(m_line, root.View().substr(root.IsEmpty() ? 0 : root.GetLength() - 1));
    m_line += m_bChecksums ? "\" data-checksums>"sv : "\">"sv;
    m_output.WriteLine(m_line.View());
}

// Each entry is one list item: its name as bare text, then its cells (<i>), which sit at fixed
// places from the right edge, so that however deep a row is indented its size and date end at
// the same edge as every other row's. The markup is as light as it can be, and the browser lays
// out only the folders on the screen (content-visibility): a page of 200,000 entries opens in
// seconds rather than minutes.
void CHtmlWriter::WriteStyle() {
    m_output.WriteLine("<style>"sv);
    std::string_view style = CPageFiles::Style();
    while (!style.empty()) {
        const size_t end = std::min(style.find('\n'), style.size());
        const std::string_view line = style.substr(0, end);
        if (line == CPageFiles::kColumns || line == CPageFiles::kPrintedColumns)
            WriteColumns(line == CPageFiles::kPrintedColumns);
        else
            m_output.WriteLine(line);
        style.remove_prefix(std::min(end + 1, style.size()));
    }
    m_output.WriteLine("</style>"sv);
}

// Text of lines, the last one ended by "\n" or not.
void CHtmlWriter::WriteText(std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    m_output.WriteLine(text);
}

// Where the cells sit, from the right edge: the checksum, the date, the size and the files
// (with totals); the row keeps their room free for the name. Printed, a checksum is whole.
void CHtmlWriter::WriteColumns(bool print) {
    std::vector<std::pair<std::string_view, int>> columns;  // the style, the width in tenths of em
    if (m_bChecksums)
        columns.emplace_back(
            print ? "font: 7pt ui-monospace, monospace; width: 64ch; overflow: visible"sv
                  : "font: .9em ui-monospace, monospace; color: #555; "
                    "overflow: hidden; text-overflow: ellipsis"sv,
            print ? 300 : 60);
    columns.emplace_back(std::string_view(), 55);
    columns.emplace_back(std::string_view(), 100);
    if (m_bTotals)
        columns.emplace_back(std::string_view(), 80);
    const std::string_view indent = print ? "  "sv : ""sv;
    int right = 0;
    for (size_t k = 0; k < columns.size(); k++) {
        m_line.Assign(indent);
        m_line += ".tree i:nth-last-of-type("sv;
        m_line += static_cast<char>('1' + k);
        m_line += ") { right: "sv;
        AppendEms(right);
        m_line += "; width: "sv;
        AppendEms(columns[k].second);
        if (!columns[k].first.empty()) {
            m_line += "; "sv;
            m_line += columns[k].first;
        }
        m_line += "; }"sv;
        m_output.WriteLine(m_line.View());
        right += columns[k].second + 10;
    }
    m_line.Assign(indent);
    m_line += ".tree li:not(.o), .tree summary { padding-right: "sv;
    AppendEms(right);
    m_line += "; }"sv;
    m_output.WriteLine(m_line.View());
}

void CHtmlWriter::AppendEms(int tenths) {
    m_line += std::string_view(std::to_string(tenths / 10));
    if (tenths % 10 != 0) {
        m_line += '.';
        m_line += static_cast<char>('0' + tenths % 10);
    }
    m_line += "em"sv;
}

// An archive's members carry a mark of their own (listed with --archives).
void CHtmlWriter::AppendArchiveMark(const CDirectoryContents& contents) {
    if (contents.inArchive)
        m_line += " data-archive"sv;
}

// A folder that could not be read in full says so in a row of its own before what was read.
void CHtmlWriter::EnterDirectory(const CDirectoryContents& contents) {
    if (!contents.failure.IsEmpty()) {
        m_line.Assign("<li class=\"x\">This folder could not be read in full: "sv);
        AppendText(m_line, contents.failure.View());
        m_output.WriteLine(m_line.View());
    }
    size_t failed = 0;
    for (size_t i = 0; i < contents.fileNames.GetCount(); i++) {
        const size_t f = contents.File(i);
        m_line.Assign("<li"sv);
        AppendArchiveMark(contents);
        m_line += contents.fileIsLink[f] ? " class=\"l\">"sv : ">"sv;
        CTotals size;
        size.bytes = contents.fileSizes[f];
        AppendCells(contents.fileNames.GetAt(f), std::string_view(), false, size, true,
                    contents.fileDates[f], contents.FileFailure(f));
        AppendChecksum(&contents, f, failed);
        m_output.WriteLine(m_line.View());
    }
}

// A folder that is entered opens and closes; those of the first levels are open. The list of
// a closed one of the first closed level, with every folder below it, is inside a <noscript>:
// with scripts on, the browser takes all of it as one piece of text rather than as elements
// (a page of 200,000 entries is mostly such text and opens in a fraction of the time), and the
// page's script makes rows of it when the folder opens; without scripts it is the rows
// themselves. The names in it are escaped as everywhere, so no name can end it early. One that
// is not entered (a link, or below the depth asked for) is a plain row.
void CHtmlWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString&,
                               bool entered) {
    const size_t s = contents.Subdir(k);
    const bool link = contents.subdirIsLink[s];
    m_line.Assign("<li"sv);
    AppendArchiveMark(contents);
    if (entered)
        m_line += ++m_depth <= kOpenLevels ? " class=\"o\"><details open><summary>"sv
                                           : " class=\"o\"><details><summary>"sv;
    else
        m_line += link ? " class=\"d l\">"sv : " class=\"d\">"sv;
    const bool totals = m_bTotals && !contents.subdirTotals.empty();
    CString files;
    if (totals)
        CEntryText::AppendCount(files, contents.subdirTotals[s].files, "file"sv, "files"sv);
    AppendCells(contents.subdirNames.GetAt(s), files.View(), m_bTotals,
                totals ? contents.subdirTotals[s] : CTotals(), totals, contents.subdirDates[s],
                contents.SubdirFailure(s));
    size_t none = 0;
    AppendChecksum(nullptr, 0, none);
    if (entered) {
        m_line += m_depth == kTextLevel ? "</summary><noscript>"sv : "</summary>"sv;
        m_output.WriteLine(m_line.View());
        m_output.WriteLine("<ul>"sv);
        return;
    }
    m_output.WriteLine(m_line.View());
}

void CHtmlWriter::EndSubdirectory(const CDirectoryContents&, size_t, bool entered) {
    if (!entered)
        return;
    m_output.WriteLine(m_depth == kTextLevel ? "</ul></noscript></details>"sv
                                             : "</ul></details>"sv);
    m_depth--;
}

void CHtmlWriter::End(const CTotals* totals) {
    m_output.WriteLine("</ul>"sv);
    if (totals) {
        m_line.Assign("<p class=\"totals\">"sv);
        m_line += CEntryText::FormatTotalsLine(*totals).View();
        m_line += "</p>"sv;
        m_output.WriteLine(m_line.View());
    }
    m_output.WriteLine("<script>"sv);
    // What the search folds names with, as --find folds them (see CPageFolding).
    m_line.Assign("var FOLDING = "sv);
    m_line += std::string_view(m_folding.Json());
    m_line += ";"sv;
    m_output.WriteLine(m_line.View());
    WriteText(CPageFiles::Script());
    m_output.WriteLine("</script>"sv);
    m_output.WriteLine("</body>"sv);
    m_output.WriteLine("</html>"sv);
}

// The name, then the cells: files (a directory's, with totals), size and date. A file's size and
// an entry's date that could not be looked up show as "?", with the reason.
void CHtmlWriter::AppendCells(std::string_view name, std::string_view files, bool hasFiles,
                              const CTotals& size, bool hasSize, CTime time,
                              std::string_view unknown) {
    AppendText(m_line, name);
    m_folding.Add(name);
    m_firstCell = true;
    if (hasFiles) {
        OpenCell("<i>"sv);
        m_line += files;
        m_line += "</i>"sv;
    }
    // A directory's size is its totals, known whatever its own details.
    const bool file = !hasFiles && hasSize;
    if (file && !unknown.empty()) {
        AppendUnknown(unknown);
    } else {
        OpenCell("<i>"sv);
        if (hasSize)
            CEntryText::AppendBytes(m_line, size.bytes, size.bytesUnknown);
        m_line += "</i>"sv;
    }
    if (!unknown.empty()) {
        AppendUnknown(unknown);
        return;
    }
    OpenCell("<i>"sv);
    char date[kDateTextCapacity];
    m_line += std::string_view(date, m_calendar.FormatDate(time, date));
    m_line += "</i>"sv;
}

// Styled in place, as the row of a folder not read in full, so that complete pages stay as they
// were.
void CHtmlWriter::AppendUnknown(std::string_view reason) {
    m_line += "<i class=\"u\" style=\"color: #b00\" title=\"cannot be read: "sv;
    AppendText(m_line, reason);
    OpenCell("\">"sv);
    m_line += "?</i>"sv;
}

// The row's first cell opens with a tab, which the screen does not show (a cell's leading blanks
// are dropped) but which parts the name from the cells in the page's text: the search reads
// every name from that text at once.
void CHtmlWriter::OpenCell(std::string_view tag) {
    m_line += tag;
    if (m_firstCell)
        m_line += '\t';
    m_firstCell = false;
}

// The whole checksum is the cell's text, which the style cuts short on the screen, and its
// tooltip. A directory's cell stays empty; so does a file's without a checksum (a link).
void CHtmlWriter::AppendChecksum(const CDirectoryContents* contents, size_t f, size_t& failed) {
    if (!m_bChecksums)
        return;
    const CFileChecksum* checksum =
        contents && !contents->fileChecksums.empty() ? &contents->fileChecksums[f] : nullptr;
    if (checksum && checksum->state == CFileChecksum::kDone) {
        CString hex;
        CJsonWriter::AppendHex(hex,
                               std::string_view(reinterpret_cast<const char*>(checksum->digest),
                                                sizeof checksum->digest));
        m_line += "<i title=\""sv;
        m_line += hex.View();
        m_line += "\">"sv;
        m_line += hex.View();
        m_line += "</i>"sv;
        return;
    }
    if (checksum && checksum->state == CFileChecksum::kFailed) {
        m_line += "<i class=\"e\" title=\""sv;
        if (failed < contents->checksumErrors.GetCount())
            AppendText(m_line, contents->checksumErrors.GetAt(failed));
        failed++;
        m_line += "\">error</i>"sv;
        return;
    }
    m_line += "<i></i>"sv;
}
