#pragma once

#include "CDifferenceWriter.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"

// The differences as a table of comma-separated values, as the listing's (see CCsvWriter), one
// record per difference under a header record:
//     path,change,old_type,new_type,old_size,new_size,old_modified,new_modified,content
//     notes.txt,changed,,,10,12,,,
//     Photos/,added,,,,,,,
// A changed entry fills the pairs of what differs, and "content" with "changed"; the others stay
// empty. The path is as in the text form: relative, a directory's ending in the separator.
class CDifferenceCsv : public CDifferenceWriter {
public:
    explicit CDifferenceCsv(CTextStream& output) : m_output(output) {}

    void Begin(const CString& oldSide, const CString& newSide) override;
    void Added(std::string_view path) override;
    void Removed(std::string_view path) override;
    void Changed(std::string_view path, const CChange& change) override;
    void End(const CDifferenceCounts&) override {}

private:
    CTextStream& m_output;
    CLocalCalendar m_calendar;
    CString m_line;
};
