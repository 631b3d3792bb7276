/*
 * Writes the listing as one JSON document, one line at a time, as the walk calls Begin, then
 * EnterDirectory, Subdirectory, EndSubdirectory and LeaveDirectory for each directory, then End.
 * Each line is built in m_line and written by EndEntry, by EnterDirectory or by Begin and End. A
 * subdirectory that is entered leaves its opening line pending (m_bOpening). EnterDirectory can
 * then put that directory's "error" into it, and for an empty directory EndSubdirectory closes
 * "[]" on the same line. LeaveDirectory keeps the directory's failure in m_failure for the closing
 * line that EndSubdirectory or End writes next, so it must come before them.
 */
#include "CJsonWriter.h"

#include <algorithm>

#include "CUtf8.h"

using namespace std::string_view_literals;

namespace {

// Lowercase digits indexed by a value from 0 to 15, one per half of a byte.
const char kHexDigits[] = "0123456789abcdef";

// Bytes copied as they are: printable ASCII but quote and backslash. Control bytes and every byte
// from 0x80 on go the slower way in AppendString.
bool Plain(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 &&
           c != '"' && c != '\\';
}

void AppendEscape(CString& line, unsigned char c) {
    switch (c) {
        case '"':
            line += "\\\""sv;
            return;
        case '\\':
            line += "\\\\"sv;
            return;
        case '\b':
            line += "\\b"sv;
            return;
        case '\f':
            line += "\\f"sv;
            return;
        case '\n':
            line += "\\n"sv;
            return;
        case '\r':
            line += "\\r"sv;
            return;
        case '\t':
            line += "\\t"sv;
            return;
    }
    const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
    line += std::string_view(escape, sizeof escape);
}

}  // namespace

CJsonWriter::CJsonWriter(CTextStream& output, const ReportOptions& options)
    : m_output(output), m_options(options) {}

// Two digits per byte, high half first: 0xA5 gives "a5", so the text is twice as long as the
// bytes.
void CJsonWriter::AppendHex(CString& line, std::string_view bytes) {
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        line += kHexDigits[b >> 4];
        line += kHexDigits[b & 15];
    }
}

// Every field is written whatever the text listing would show.
CListingWriter::Needs CJsonWriter::GetNeeds() const {
    Needs needs;
    needs.sizes = needs.dates = needs.links = true;
    needs.checksums = m_options.checksums;
    return needs;
}

// Runs of plain bytes go in with one append; other ASCII bytes are escaped; from 0x80 on, a
// sequence CUtf8::Decode accepts is copied whole. A sequence it refuses becomes one replacement
// character and makes the result false, but the string stays well-formed JSON.
bool CJsonWriter::AppendString(CString& line, std::string_view text) {
    bool valid = true;
    line += '"';
    for (size_t pos = 0; pos < text.size();) {
        size_t plain = pos;
        while (plain < text.size() && Plain(text[plain])) plain++;
        line += text.substr(pos, plain - pos);
        pos = plain;
        if (pos == text.size())
            break;
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            AppendEscape(line, c);
            pos++;
            continue;
        }
        uint32_t code;
        size_t length;
        if (CUtf8::Decode(text, pos, code, length)) {
            line += text.substr(pos, length);
        } else {
            line += "\xEF\xBF\xBD"sv;
            valid = false;
        }
        // Both branches advance by length, so on a refused sequence as many bytes as Decode
        // reports are covered by the one replacement.
        pos += length;
    }
    line += '"';
    return valid;
}

// AppendNumber puts its own ", " before the key, but AppendName does not, hence the separator
// added by hand before "directory". The head ends with the open "entries" array, so the root's
// first entry starts the next line.
void CJsonWriter::Begin(const CString& root, CTime now) {
    m_line.Assign("{\"listing\": \"quorvel\""sv);
    AppendNumber("layout"sv, kLayout);
    m_line += ", "sv;
    AppendName("directory"sv, root.View());
    m_line += ", \"generated\": "sv;
    AppendTime(now);
    AppendOptions();
    m_line += ", \"entries\": ["sv;
    m_output.WriteLine(m_line.View());
}

void CJsonWriter::EnterDirectory(const CDirectoryContents& contents) {
    // Root entries sit at depth 1, two blanks in; each level adds two.
    m_depth++;
    // The pending opening line gets the subdirectory's "error" at m_nErrorAt, before ",
    // \"entries\": [". When the directory itself cannot be read, it is left out, and the error
    // after its entries gives the one reason.
    if (m_bOpening && !m_detailsFailure.empty() && contents.failure.IsEmpty()) {
        const CString entries = m_line.Mid(m_nErrorAt);
        m_line.Truncate(m_nErrorAt);
        AppendError(m_detailsFailure);
        m_line += entries.View();
    }
    // Cleared in every case, so a reason is used for one directory at most.
    m_detailsFailure = std::string_view();
    const size_t count = contents.fileNames.GetCount();
    size_t failed = 0;  // checksums failed so far, to find their reasons
    // The opening line is written only when some entry follows. Otherwise it stays in m_line for
    // EndSubdirectory to close with "]".
    if (m_bOpening && (count > 0 || !contents.subdirNames.IsEmpty())) {
        m_output.WriteLine(m_line.View());
        m_bOpening = false;
    }
    for (size_t i = 0; i < count; i++) {
        Indent();
        m_line += "{"sv;
        const size_t f = contents.File(i);
        AppendName("name"sv, contents.fileNames.GetAt(f));
        m_line += ", \"type\": \"file\""sv;
        // An entry whose size and date are unknown has both as null, with the reason after the
        // link and archive flags.
        const std::string_view unknown = contents.FileFailure(f);
        if (unknown.empty()) {
            AppendNumber("size"sv, contents.fileSizes[f]);
            m_line += ", \"modified\": "sv;
            AppendTime(contents.fileDates[f]);
        } else {
            m_line += ", \"size\": null, \"modified\": null"sv;
        }
        if (contents.fileIsLink[f])
            m_line += ", \"link\": true"sv;
        if (contents.inArchive)
            m_line += ", \"archive\": true"sv;
        if (!unknown.empty())
            AppendError(unknown);
        if (!contents.fileChecksums.empty())
            AppendChecksum(contents, f, failed);
        m_line += "}"sv;
        // A file gets a comma unless it is the last file and no subdirectory follows.
        EndEntry(contents, i + 1 == count, SIZE_MAX);
    }
}

// A subdirectory that was not entered is written whole on one line. One that was entered is left
// open for its entries.
void CJsonWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString&,
                               bool entered) {
    Indent();
    m_line += "{"sv;
    const size_t s = contents.Subdir(k);
    AppendName("name"sv, contents.subdirNames.GetAt(s));
    m_line += ", \"type\": \"directory\", \"modified\": "sv;
    const std::string_view unknown = contents.SubdirFailure(s);
    if (unknown.empty())
        AppendTime(contents.subdirDates[s]);
    else
        m_line += "null"sv;
    if (contents.subdirIsLink[s])
        m_line += ", \"link\": true"sv;
    if (contents.inArchive)
        m_line += ", \"archive\": true"sv;
    if (!contents.subdirTotals.empty()) {
        AppendNumber("files"sv, contents.subdirTotals[s].files);
        AppendTotalSize(contents.subdirTotals[s]);
    }
    // Nothing is written yet. EnterDirectory and EndSubdirectory finish this line, and m_nErrorAt
    // marks where an "error" can still be inserted.
    if (entered) {
        m_nErrorAt = m_line.GetLength();
        m_detailsFailure = unknown;
        m_line += ", \"entries\": ["sv;
        m_bOpening = true;
        return;
    }
    if (!unknown.empty())
        AppendError(unknown);
    m_line += "}"sv;
    EndEntry(contents, true, k);
}

void CJsonWriter::EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) {
    if (!entered)
        return;
    // When the opening line was already written, "]" starts a new line at this depth, which
    // LeaveDirectory has already restored to the parent's.
    if (!m_bOpening)
        Indent();
    m_bOpening = false;
    m_line += "]"sv;
    // The failure was stored by the child's LeaveDirectory just before this call.
    AppendFailure();
    m_line += "}"sv;
    EndEntry(contents, true, k);
}

// Kept only until the next closing line takes it; m_depth returns to the parent's.
void CJsonWriter::LeaveDirectory(const CDirectoryContents& contents) {
    m_failure = contents.failure;
    m_depth--;
}

void CJsonWriter::AppendFailure() {
    // Emptied after use, so one failure is written on one closing line only.
    if (m_failure.IsEmpty())
        return;
    AppendError(m_failure.View());
    m_failure.Empty();
}

// A sum that misses a size that could not be looked up is not known either.
void CJsonWriter::AppendTotalSize(const CTotals& totals) {
    if (totals.bytesUnknown)
        m_line += ", \"size\": null"sv;
    else
        AppendNumber("size"sv, totals.bytes);
}

// The result of AppendString is not used: an unreadable reason keeps its replacement characters
// and gets no byte field.
void CJsonWriter::AppendError(std::string_view reason) {
    m_line += ", \"error\": "sv;
    AppendString(m_line, reason);
}

// Closes the root's array at the left margin, with the root's failure, then the whole tree's
// totals when given; the last line of the document.
void CJsonWriter::End(const CTotals* totals) {
    m_line.Empty();
    m_line += ']';
    AppendFailure();
    if (totals) {
        AppendNumber("directories"sv, totals->directories);
        AppendNumber("files"sv, totals->files);
        AppendTotalSize(*totals);
    }
    m_line += "}"sv;
    m_output.WriteLine(m_line.View());
}

// With key "name" and a name that is not UTF-8, this gives "name": "...", "name_bytes": "..." with
// every byte of the name in hex.
void CJsonWriter::AppendName(std::string_view key, std::string_view name) {
    m_line += '"';
    m_line += key;
    m_line += "\": "sv;
    if (AppendString(m_line, name))
        return;
    m_line += ", \""sv;
    m_line += key;
    m_line += "_bytes\": \""sv;
    AppendHex(m_line, name);
    m_line += '"';
}

// The options that decide which entries the document holds and what they carry.
void CJsonWriter::AppendOptions() {
    m_line += ", \"options\": {\"exclude\": ["sv;
    for (size_t i = 0; i < m_options.excludes.size(); i++) {
        if (i > 0)
            m_line += ", "sv;
        AppendString(m_line, m_options.excludes[i].View());
    }
    m_line += "]"sv;
    // A negative maxDepth is written as 0, the same as no limit.
    AppendNumber("max_depth"sv, static_cast<uint64_t>(std::max(m_options.maxDepth, 0)));
    m_line += m_options.checksums ? ", \"checksum\": true"sv : ", \"checksum\": false"sv;
    // Recorded only when asked for: a listing without archives stays as it always was.
    if (m_options.archives > 0)
        AppendNumber("archives"sv, static_cast<uint64_t>(m_options.archives));
    m_line += "}"sv;
}

// "sha256", or for a file that could not be read "error" with the reason.
void CJsonWriter::AppendChecksum(const CDirectoryContents& contents, size_t f, size_t& failed) {
    const CFileChecksum& checksum = contents.fileChecksums[f];
    switch (checksum.state) {
        case CFileChecksum::kDone:
            m_line += ", \"sha256\": \""sv;
            AppendHex(m_line, std::string_view(reinterpret_cast<const char*>(checksum.digest),
                                               sizeof checksum.digest));
            m_line += '"';
            return;
        // failed counts the files of this directory whose checksum failed so far, so the nth such
        // file takes the nth reason. Past the last reason, a fixed text stands in.
        case CFileChecksum::kFailed:
            m_line += ", \"error\": "sv;
            AppendString(m_line, failed < contents.checksumErrors.GetCount()
                                     ? contents.checksumErrors.GetAt(failed)
                                     : "cannot be read"sv);
            failed++;
            return;
        case CFileChecksum::kNone:
            return;
    }
}

// Digits fill the 20-byte buffer from its end, enough for the largest uint64_t. 1234 leaves "1234"
// in the last four bytes, and do-while still writes "0" for zero.
void CJsonWriter::AppendNumber(std::string_view key, uint64_t value) {
    char digits[20];
    size_t n = 0;
    do {
        digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    m_line += ", \""sv;
    m_line += key;
    m_line += "\": "sv;
    m_line += std::string_view(digits + sizeof digits - n, n);
}

// An instant without a local date (the platform cannot convert it) is null.
void CJsonWriter::AppendTime(CTime time) {
    char text[CLocalCalendar::kTimestampLength];
    // A length of 0 means the calendar could not give this instant a local date.
    const size_t length = m_calendar.FormatTimestamp(time, text);
    if (length == 0) {
        m_line += "null"sv;
        return;
    }
    m_line += '"';
    m_line += std::string_view(text, length);
    m_line += '"';
}

// Starts a new line with two blanks per level: depth 2 gives four.
void CJsonWriter::Indent() {
    m_line.Assign(std::string_view());
    for (size_t i = 0; i < m_depth; i++) m_line += "  "sv;
}

// A directory's entries are its files, then its subdirectories: the comma goes after every one
// but the last of them all. subdirectory is SIZE_MAX for a file.
void CJsonWriter::EndEntry(const CDirectoryContents& contents, bool lastFile, size_t subdirectory) {
    const size_t subdirs = contents.subdirNames.GetCount();
    // With 3 files and 2 subdirectories, the third file still gets a comma and only subdirectory k
    // = 1 goes without one. lastFile only counts for files.
    const bool last =
        subdirectory == SIZE_MAX ? lastFile && subdirs == 0 : subdirectory + 1 == subdirs;
    if (!last)
        m_line += ","sv;
    m_output.WriteLine(m_line.View());
}
