#pragma once

#include <cstdint>

#include "CCatalog.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"

// Writes what the catalogue finds, one entry a line as it comes: as text ("VOLUME  PATH  SIZE
// DATE", with where it is now when its volume is mounted), as one JSON document, or as CSV with
// a line of column names first. Also the list of volumes, in the same three forms.
class CCatalogPrinter : public CCatalogResults {
public:
    enum Form { kText, kJson, kCsv };

    CCatalogPrinter(CTextStream& output, Form form);

    void Begin();
    void Found(const CCatalogResult& result) override;
    // Ctrl-C stops the search between rows.
    bool Cancelled() override;
    void End();
    uint64_t Count() const { return m_nFound; }

    void Volumes(const std::vector<CCatalogVolume>& volumes);

private:
    void AppendTime(CString& line, bool hasTime, CTime time, bool iso);
    void AppendField(CString& line, std::string_view text);
    void AppendJsonPath(CString& line, std::string_view key, std::string_view text);
    void Volume(const CCatalogVolume& volume);
    void PutJsonItem();
    void EndJsonList();

    CTextStream& m_output;
    const Form m_form;
    CLocalCalendar m_calendar;
    CString m_line;
    uint64_t m_nFound = 0;
    CString m_pending;
    bool m_bPending = false;
};
