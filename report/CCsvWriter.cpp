#include "CCsvWriter.h"

#include <algorithm>
#include <string>

#include "CJsonWriter.h"
#include "CUtf8.h"

using namespace std::string_view_literals;

CCsvWriter::CCsvWriter(CTextStream& output, const ReportOptions& options)
    : m_output(output), m_options(options) {}

CListingWriter::Needs CCsvWriter::GetNeeds() const {
    Needs needs;
    needs.sizes = needs.dates = needs.links = true;
    needs.checksums = m_options.checksums;
    return needs;
}

void CCsvWriter::AppendField(CString& line, std::string_view text) {
    const bool quoted = text.find_first_of(",\"\r\n"sv) != std::string_view::npos;
    if (quoted)
        line += '"';
    for (size_t pos = 0; pos < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        uint32_t code;
        size_t length = 1;
        if (c == '"')
            line += "\"\""sv;
        else if (c < 0x80)
            line += static_cast<char>(c);
        else if (CUtf8::Decode(text, pos, code, length))
            line += text.substr(pos, length);
        else
            line += "\xEF\xBF\xBD"sv;
        pos += length;
    }
    if (quoted)
        line += '"';
}

void CCsvWriter::AppendTime(CString& line, CLocalCalendar& calendar, CTime time) {
    char text[CLocalCalendar::kTimestampLength];
    line += std::string_view(text, calendar.FormatTimestamp(time, text));
}

void CCsvWriter::Begin(const CString& root, CTime) {
    m_nRootLength = root.GetLength();
    if (!root.IsEmpty())
        m_separator = root.View().back();
    m_strDirectory.Empty();
    m_parents.clear();
    m_bPending = false;
    // The column of the archives' members only when they are listed: a listing without them
    // stays as it always was.
    m_output.WriteRecord(m_options.archives > 0 ? "path,type,size,modified,sha256,error,archive"sv
                                                : "path,type,size,modified,sha256,error"sv);
}

// The record of the directory entered last, now that it is known whether it was read in full;
// the listed directory has one only when it was not.
void CCsvWriter::EnterDirectory(const CDirectoryContents& contents) {
    if (m_bPending || !contents.failure.IsEmpty()) {
        if (!m_bPending) {
            m_strPending.Assign(".,directory,,,,"sv);
            m_bPendingInArchive = false;
        }
        AppendField(m_strPending, contents.failure.View());
        WriteRecord(m_strPending, m_bPendingInArchive);
        m_bPending = false;
    }
    size_t failed = 0;
    for (size_t i = 0; i < contents.fileNames.GetCount(); i++) {
        const size_t f = contents.File(i);
        m_line.Empty();
        AppendPath(contents.fileNames.GetAt(f));
        m_line += contents.fileIsLink[f] ? ",link,"sv : ",file,"sv;
        // Details that could not be looked up stay empty, with the reason in the last field.
        const std::string_view unknown = contents.FileFailure(f);
        if (unknown.empty()) {
            m_line += std::string_view(std::to_string(contents.fileSizes[f]));
            m_line += ',';
            AppendTime(m_line, m_calendar, contents.fileDates[f]);
        } else {
            m_line += ',';
        }
        m_line += ',';
        const CFileChecksum* checksum =
            contents.fileChecksums.empty() ? nullptr : &contents.fileChecksums[f];
        if (checksum && checksum->state == CFileChecksum::kDone)
            CJsonWriter::AppendHex(m_line,
                                   std::string_view(reinterpret_cast<const char*>(checksum->digest),
                                                    sizeof checksum->digest));
        m_line += ',';
        if (!unknown.empty()) {
            AppendField(m_line, unknown);
        } else if (checksum && checksum->state == CFileChecksum::kFailed) {
            AppendField(m_line, failed < contents.checksumErrors.GetCount()
                                    ? contents.checksumErrors.GetAt(failed)
                                    : "cannot be read"sv);
            failed++;
        }
        WriteRecord(m_line, contents.inArchive);
    }
}

void CCsvWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                              bool entered) {
    const size_t s = contents.Subdir(k);
    m_line.Empty();
    AppendPath(contents.subdirNames.GetAt(s));
    m_line += contents.subdirIsLink[s] ? ",link,"sv : ",directory,"sv;
    // A sum that misses a size that could not be looked up is not known either.
    if (!contents.subdirTotals.empty() && !contents.subdirTotals[s].bytesUnknown)
        m_line += std::string_view(std::to_string(contents.subdirTotals[s].bytes));
    m_line += ',';
    const std::string_view unknown = contents.SubdirFailure(s);
    if (unknown.empty())
        AppendTime(m_line, m_calendar, contents.subdirDates[s]);
    m_line += ",,"sv;
    if (!entered || !unknown.empty()) {
        // A folder whose own details are unknown says so in its record; whatever else befalls
        // its reading is told by the folders and files below it.
        AppendField(m_line, unknown);
        WriteRecord(m_line, contents.inArchive);
        if (!entered)
            return;
        m_parents.push_back(m_strDirectory);
        m_strDirectory = CString(path.View().substr(std::min(m_nRootLength, path.GetLength())));
        return;
    }
    m_strPending = m_line;
    m_bPending = true;
    m_bPendingInArchive = contents.inArchive;
    m_parents.push_back(m_strDirectory);
    m_strDirectory = CString(path.View().substr(std::min(m_nRootLength, path.GetLength())));
}

void CCsvWriter::EndSubdirectory(const CDirectoryContents&, size_t, bool entered) {
    if (!entered || m_parents.empty())
        return;
    m_strDirectory = m_parents.back();
    m_parents.pop_back();
}

// The path from the listed directory to the entry, as one field.
void CCsvWriter::AppendPath(std::string_view name) {
    if (m_strDirectory.IsEmpty()) {
        AppendField(m_line, name);
        return;
    }
    m_path = m_strDirectory;
    m_path += name;
    AppendField(m_line, m_path.View());
}

// With --archives a last field says "yes" for an archive's member.
void CCsvWriter::WriteRecord(const CString& line, bool inArchive) {
    if (m_options.archives <= 0) {
        m_output.WriteRecord(line.View());
        return;
    }
    m_record = line;
    m_record += inArchive ? ",yes"sv : ","sv;
    m_output.WriteRecord(m_record.View());
}
