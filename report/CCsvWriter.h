#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "CListingWriter.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"
#include "ReportOptions.h"

// The listing as a table of comma-separated values (RFC 4180), UTF-8, one record per entry
// under a header record:
//     path,type,size,modified,sha256,error
//     notes.txt,file,1234,2011-09-15T13:05:22+02:00,,
//     Photos,directory,,2011-08-01T09:00:00+02:00,,
//     Photos/a.jpg,file,52340,2011-08-01T09:00:00+02:00,,
// The path is relative to the listed directory, joined with its separator; the type is file,
// directory or link; files have their size, directories with totals the size of all below them;
// the time is as in JSON, empty when unknown; with checksums, each regular file has its SHA-256,
// or its "error" with the reason it could not be read. A directory that could not be read in full
// has its reason in "error" (the listed directory's own in a record of its own, path "."). A
// field that holds a comma, a quote or a line break is quoted, its quotes doubled, its line
// breaks kept as they are, so that every name comes back whole; bytes that are not UTF-8 become
// U+FFFD, as in the other documents.
class CCsvWriter : public CListingWriter {
public:
    CCsvWriter(CTextStream& output, const ReportOptions& options);

    Needs GetNeeds() const override;
    void Begin(const CString& root, CTime now) override;
    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) override;
    void LeaveDirectory(const CDirectoryContents&) override {}
    void End(const CTotals*) override {}

    // Appends text as one field: quoted when it must be, its bytes that are not UTF-8 as U+FFFD.
    static void AppendField(CString& line, std::string_view text);
    // Appends the time as in JSON; nothing for a time without a local date.
    static void AppendTime(CString& line, CLocalCalendar& calendar, CTime time);

private:
    void WriteRecord(const CString& line, bool inArchive);
    void AppendPath(std::string_view name);

    CTextStream& m_output;
    const ReportOptions& m_options;
    CLocalCalendar m_calendar;
    CString m_line;
    size_t m_nRootLength = 0;
    char m_separator = '/';
    CString m_strDirectory;  // the directory being written, relative, ending in the separator
    std::vector<CString> m_parents;
    CString m_path;
    // The record of a subdirectory that is entered waits for its contents, which tell whether
    // it could be read in full.
    bool m_bPending = false;
    bool m_bPendingInArchive = false;
    CString m_strPending;
    CString m_record;  // a record with its archive field
};
