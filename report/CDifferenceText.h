#pragma once

#include "CDifferenceWriter.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"

// The differences as lines, as diff tells them:
//     + PATH                       present now, not before
//     - PATH                       there before, gone now
//     ~ PATH  size (10 → 12), date (2011-09-15T10:00:00+00:00 → 2011-09-16T08:00:00+00:00)
// then "N added, N removed, N changed, N unchanged". Paths are written byte for byte.
class CDifferenceText : public CDifferenceWriter {
public:
    explicit CDifferenceText(CTextStream& output) : m_output(output) {}

    void Begin(const CString&, const CString&) override {}
    void Added(std::string_view path) override;
    void Removed(std::string_view path) override;
    void Changed(std::string_view path, const CChange& change) override;
    void End(const CDifferenceCounts& counts) override;

private:
    void AppendTime(CTime time);

    CTextStream& m_output;
    CLocalCalendar m_calendar;
    CString m_line;
};
