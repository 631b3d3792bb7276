#include "CHtmlWriter.h"

#include "CEntryText.h"
#include "CJsonWriter.h"
#include "CUtf8.h"

using namespace std::string_view_literals;

namespace {

// Rows are flexible boxes whose last cells have fixed widths: however deep a row is indented,
// its size and date end at the same right edge as every other row's.
const std::string_view kStyle[] = {
    "<style>"sv,
    "body { font: 14px/1.45 system-ui, sans-serif; margin: 1.5em 2em; color: #222; }"sv,
    "h1 { font-size: 1.3em; margin: 0; overflow-wrap: anywhere; }"sv,
    "p.generated { margin: .2em 0 1em; color: #666; }"sv,
    "ul { list-style: none; margin: 0; padding-left: 1.4em; }"sv,
    "ul.tree { padding-left: 0; }"sv,
    ".entry { display: flex; gap: 1em; padding: 1px 0; border-bottom: 1px solid #f0f0f0; }"sv,
    ".name { flex: 1; overflow-wrap: anywhere; }"sv,
    ".files, .size { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }"sv,
    ".files { width: 8em; } .size { width: 10em; }"sv,
    ".date { width: 5.5em; text-align: right; font-variant-numeric: tabular-nums; }"sv,
    ".dir > .name { font-weight: 600; }"sv,
    ".link > .name { font-style: italic; }"sv,
    ".link > .name::after { content: \" \\2192\"; color: #888; }"sv,
    "summary { cursor: pointer; list-style: none; }"sv,
    "summary::-webkit-details-marker { display: none; }"sv,
    "summary > .name::before { content: \"\\25B8\"; display: inline-block; width: 1em; }"sv,
    "details[open] > summary > .name::before { content: \"\\25BE\"; }"sv,
    "div.dir > .name::before { content: \"\"; display: inline-block; width: 1em; }"sv,
    ".ctl { color: #b00; }"sv,
    ".sum { width: 6em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap;"sv,
    "  font: .9em ui-monospace, monospace; color: #555; }"sv,
    ".sum.error { color: #b00; }"sv,
    "p.totals { margin-top: 1em; font-weight: 600; }"sv,
    "@media print {"sv,
    "  body { margin: 0; font-size: 10pt; }"sv,
    "  details::details-content { content-visibility: visible; display: block; }"sv,
    "  details:not([open]) > :not(summary) { display: block; }"sv,
    "  summary > .name::before { visibility: hidden; }"sv,
    "  .entry { break-inside: avoid; }"sv,
    "  .sum { width: 64ch; overflow: visible; font-size: 7pt; }"sv,
    "}"sv,
    "</style>"sv,
};

const size_t kDateTextCapacity = 8;

// A control character is shown as the terminal shows it, "^A" for 0x01, "^?" for 0x7F, marked.
void AppendControl(CString& line, unsigned char c) {
    const char caret[] = {'^', static_cast<char>(c == 0x7F ? '?' : c + 0x40)};
    line += "<span class=\"ctl\">"sv;
    line += std::string_view(caret, sizeof caret);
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
    for (std::string_view line : kStyle) m_output.WriteLine(line);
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
    m_output.WriteLine("<ul class=\"tree\">"sv);
}

// A folder that could not be read in full says so in a row of its own before what was read,
// styled in place so that the pages of complete listings stay as they were.
void CHtmlWriter::EnterDirectory(const CDirectoryContents& contents) {
    if (!contents.failure.IsEmpty()) {
        m_line.Assign(
            "<li><div class=\"entry failure\" style=\"color: #b00; font-weight: 600\">"
            "<span class=\"name\">This folder could not be read in full: "sv);
        AppendText(m_line, contents.failure.View());
        m_line += "</span></div></li>"sv;
        m_output.WriteLine(m_line.View());
    }
    size_t failed = 0;
    for (size_t i = 0; i < contents.fileNames.GetCount(); i++) {
        const size_t f = contents.File(i);
        m_line.Assign(contents.fileIsLink[f] ? "<li><div class=\"entry file link\">"sv
                                             : "<li><div class=\"entry file\">"sv);
        CTotals size;
        size.bytes = contents.fileSizes[f];
        AppendCells(contents.fileNames.GetAt(f), std::string_view(), size, true,
                    contents.fileDates[f], contents.FileFailure(f));
        AppendChecksum(&contents, f, failed);
        m_line += "</div></li>"sv;
        m_output.WriteLine(m_line.View());
    }
}

// A folder that is entered opens and closes; one that is not (a link, or below the depth
// asked for) is a plain row.
void CHtmlWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString&,
                               bool entered) {
    const size_t s = contents.Subdir(k);
    const bool link = contents.subdirIsLink[s];
    m_line.Assign(entered ? "<li><details open><summary class=\"entry dir\">"sv
                  : link  ? "<li><div class=\"entry dir link\">"sv
                          : "<li><div class=\"entry dir\">"sv);
    const bool totals = m_bTotals && !contents.subdirTotals.empty();
    CString files;
    if (totals)
        CEntryText::AppendCount(files, contents.subdirTotals[s].files, "file"sv, "files"sv);
    AppendCells(contents.subdirNames.GetAt(s), files.View(),
                totals ? contents.subdirTotals[s] : CTotals(), totals, contents.subdirDates[s],
                contents.SubdirFailure(s));
    size_t none = 0;
    AppendChecksum(nullptr, 0, none);
    if (entered) {
        m_line += "</summary>"sv;
        m_output.WriteLine(m_line.View());
        m_output.WriteLine("<ul>"sv);
        return;
    }
    m_line += "</div></li>"sv;
    m_output.WriteLine(m_line.View());
}

void CHtmlWriter::EndSubdirectory(const CDirectoryContents&, size_t, bool entered) {
    if (entered)
        m_output.WriteLine("</ul></details></li>"sv);
}

void CHtmlWriter::End(const CTotals* totals) {
    m_output.WriteLine("</ul>"sv);
    if (totals) {
        m_line.Assign("<p class=\"totals\">"sv);
        m_line += CEntryText::FormatTotalsLine(*totals).View();
        m_line += "</p>"sv;
        m_output.WriteLine(m_line.View());
    }
    m_output.WriteLine("</body>"sv);
    m_output.WriteLine("</html>"sv);
}

// Name, files (with totals), size and date; the date carries its full form for machines. A file's
// size and an entry's date that could not be looked up show as "?", with the reason.
void CHtmlWriter::AppendCells(std::string_view name, std::string_view files, const CTotals& size,
                              bool hasSize, CTime time, std::string_view unknown) {
    m_line += "<span class=\"name\">"sv;
    AppendText(m_line, name);
    m_line += "</span>"sv;
    if (m_bTotals) {
        m_line += "<span class=\"files\">"sv;
        m_line += files;
        m_line += "</span>"sv;
    }
    // A directory's size is its totals, known whatever its own details.
    const bool file = files.empty() && hasSize;
    if (!hasSize)
        m_line += "<span class=\"size\"></span>"sv;
    else if (file && !unknown.empty())
        AppendUnknown("size"sv, unknown);
    else
        AppendSize(size);
    if (!unknown.empty()) {
        AppendUnknown("date"sv, unknown);
        return;
    }
    char iso[CLocalCalendar::kTimestampLength];
    const size_t isoLength = m_calendar.FormatTimestamp(time, iso);
    char date[kDateTextCapacity];
    const size_t dateLength = m_calendar.FormatDate(time, date);
    if (isoLength == 0) {
        m_line += "<span class=\"date\">"sv;
        m_line += std::string_view(date, dateLength);
        m_line += "</span>"sv;
        return;
    }
    m_line += "<time class=\"date\" datetime=\""sv;
    m_line += std::string_view(iso, isoLength);
    m_line += "\">"sv;
    m_line += std::string_view(date, dateLength);
    m_line += "</time>"sv;
}

void CHtmlWriter::AppendSize(const CTotals& size) {
    m_line += "<span class=\"size\">"sv;
    CEntryText::AppendBytes(m_line, size.bytes, size.bytesUnknown);
    m_line += "</span>"sv;
}

// Styled in place, as the row of a folder not read in full, so that complete pages stay as they
// were.
void CHtmlWriter::AppendUnknown(std::string_view cell, std::string_view reason) {
    m_line += "<span class=\""sv;
    m_line += cell;
    m_line += " unknown\" style=\"color: #b00\" title=\"cannot be read: "sv;
    AppendText(m_line, reason);
    m_line += "\">?</span>"sv;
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
        m_line += "<span class=\"sum\" title=\""sv;
        m_line += hex.View();
        m_line += "\">"sv;
        m_line += hex.View();
        m_line += "</span>"sv;
        return;
    }
    if (checksum && checksum->state == CFileChecksum::kFailed) {
        m_line += "<span class=\"sum error\" title=\""sv;
        if (failed < contents->checksumErrors.GetCount())
            AppendText(m_line, contents->checksumErrors.GetAt(failed));
        failed++;
        m_line += "\">error</span>"sv;
        return;
    }
    m_line += "<span class=\"sum\"></span>"sv;
}
