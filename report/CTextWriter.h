#pragma once

#include <cstdint>
#include <string_view>

#include "CListingWriter.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"
#include "ReportOptions.h"

// The plain-text listing: the header block, one line per entry with its annotation, and with
// totals one line of them after the body. The tree and the list view differ only in how they
// draw a directory's lines.
class CTextWriter : public CListingWriter {
public:
    CTextWriter(CTextStream& output, const ReportOptions& options);

    Needs GetNeeds() const override;
    void Begin(const CString& root, CTime now) override;
    void EndSubdirectory(const CDirectoryContents&, size_t, bool) override {}
    void End(const CTotals* totals) override;

protected:
    void WriteFileLines(std::string_view prefix, const CDirectoryContents& contents);
    // The annotation of the k-th subdirectory of contents.
    void AppendSubdirectoryAnnotation(CString& line, const CDirectoryContents& contents, size_t k);
    void WriteLine(std::string_view text) { m_output.WriteLine(text); }

    CTextStream& m_output;
    const int32_t m_bIncludeSize;
    const int32_t m_bIncludeTime;
    const bool m_bTotals;
    CString m_line;  // the line being assembled, reused so that a line costs no allocation

private:
    std::string_view DateText(CTime time, char* buffer);

    CLocalCalendar m_calendar;
};
