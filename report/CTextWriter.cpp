/*
 * Writes the plain-text listing to a CTextStream. Begin writes the header: an asterisk rule, the
 * timestamp line, a second rule and the root. WriteFileLines writes a directory's files one line
 * each, after a prefix that the subclass supplies, and End adds the totals line when it is given
 * totals. Sizes and dates are formatted into stack buffers. An entry whose lookup failed shows "?"
 * in each field that is shown.
 */
#include "CTextWriter.h"

#include "CEntryText.h"

using namespace std::string_view_literals;

namespace {

const std::string_view kAsterisks = "*******************"sv;
const size_t kDateTextCapacity = 8;
// What stands for a size or a date that could not be looked up: neither digits nor a date, as
// ls shows the fields it could not read.
const std::string_view kUnknown = "?"sv;

}  // namespace

// The two flags are kept as the integers 0 or 1, the form in which the annotation helpers take
// them, so every test below compares them with 1.
CTextWriter::CTextWriter(CTextStream& output, const ReportOptions& options)
    : m_output(output),
      m_bIncludeSize(options.sizes ? 1 : 0),
      m_bIncludeTime(options.dates ? 1 : 0),
      m_bTotals(options.totals) {}

// The walk is asked only for what this writer prints; totals are not requested here.
CListingWriter::Needs CTextWriter::GetNeeds() const {
    Needs needs;
    needs.sizes = m_bIncludeSize == 1;
    needs.dates = m_bIncludeTime == 1;
    return needs;
}

void CTextWriter::Begin(const CString& root, CTime now) {
    // The two newlines ahead of the rule leave blank lines above the header.
    WriteLine("\n\n" + std::string(kAsterisks));
    char stamp[32];
    size_t length = now.FormatDateTime(stamp);
    // A timestamp that could not be formatted (length 0) still takes its line, which stays empty,
    // so the header always has the same number of lines.
    WriteLine(length ? std::string(stamp, length) + " *" : std::string());
    WriteLine(kAsterisks);
    WriteLine(root.View());
}

void CTextWriter::End(const CTotals* totals) {
    if (totals)
        WriteLine(CEntryText::FormatTotalsLine(*totals).View());
}

void CTextWriter::WriteFileLines(std::string_view prefix, const CDirectoryContents& contents) {
    char sizeBuffer[CEntryText::kSizeCapacity];
    char dateBuffer[kDateTextCapacity];
    // Worked out once per directory: when neither field is shown, a line is only the prefix and
    // the name.
    const bool annotated = m_bIncludeSize == 1 || m_bIncludeTime == 1;
    for (size_t i = 0; i < contents.fileNames.GetCount(); i++) {
        const size_t f = contents.File(i);
        // A file whose lookup failed shows "?" for each field that is asked for, never its stored
        // size or date.
        const bool unknown = !contents.FileFailure(f).empty();
        std::string_view size, date;
        if (m_bIncludeSize == 1)
            size = unknown ? kUnknown
                           : std::string_view(sizeBuffer, CEntryText::PutSizeText(
                                                              contents.fileSizes[f], sizeBuffer));
        if (m_bIncludeTime == 1)
            date = unknown ? kUnknown : DateText(contents.fileDates[f], dateBuffer);
        // m_line is assembled completely before the next file reuses sizeBuffer and dateBuffer, so
        // the views into them are still valid here.
        m_line.Assign(prefix);
        m_line += contents.fileNames.GetAt(f);
        if (annotated)
            CEntryText::AppendFileAnnotation(m_line, size, date, m_bIncludeSize, m_bIncludeTime);
        WriteLine(m_line.View());
    }
}

void CTextWriter::AppendSubdirectoryAnnotation(CString& line, const CDirectoryContents& contents,
                                               size_t k) {
    // k is a position in the listing, and s is the index into the subdirectory arrays that Subdir
    // gives for it.
    const size_t s = contents.Subdir(k);
    char dateBuffer[kDateTextCapacity];
    std::string_view date;
    if (m_bIncludeTime == 1)
        date = contents.SubdirFailure(s).empty() ? DateText(contents.subdirDates[s], dateBuffer)
                                                 : kUnknown;
    // With totals, the annotation is taken from the subdirectory's own CTotals rather than from a
    // size.
    if (m_bTotals)
        CEntryText::AppendTotalsAnnotation(line, contents.subdirTotals[s], date, m_bIncludeTime);
    else
        CEntryText::AppendDirectoryAnnotation(line, date, m_bIncludeTime);
}

// The view points into the caller's buffer, so it is valid only while that buffer is neither freed
// nor refilled.
std::string_view CTextWriter::DateText(CTime time, char* buffer) {
    return std::string_view(buffer, m_calendar.FormatDate(time, buffer));
}
