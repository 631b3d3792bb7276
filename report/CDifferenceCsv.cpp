/*
 * Writes each difference as one CSV record of nine fields under the header that Begin writes. It
 * uses CCsvWriter's field quoting and time format, so the rows read like the listing's CSV. Each
 * record is built in m_line, which is emptied first, and then handed whole to WriteRecord.
 */
#include "CDifferenceCsv.h"

#include <string>

#include "CCsvWriter.h"

using namespace std::string_view_literals;

void CDifferenceCsv::Begin(const CString&, const CString&) {
    m_output.WriteRecord(
        "path,change,old_type,new_type,old_size,new_size,old_modified,new_modified,content"sv);
}

void CDifferenceCsv::Added(std::string_view path) {
    m_line.Empty();
    CCsvWriter::AppendField(m_line, path);
    m_line += ",added,,,,,,,"sv;
    m_output.WriteRecord(m_line.View());
}

void CDifferenceCsv::Removed(std::string_view path) {
    m_line.Empty();
    CCsvWriter::AppendField(m_line, path);
    m_line += ",removed,,,,,,,"sv;
    m_output.WriteRecord(m_line.View());
}

void CDifferenceCsv::Changed(std::string_view path, const CChange& change) {
    m_line.Empty();
    CCsvWriter::AppendField(m_line, path);
    m_line += ",changed,"sv;
    // Each pair of columns holds either two values joined by a comma or a single comma that leaves
    // both empty, so every record has eight commas. A change of size alone gives
    // notes.txt,changed,,,10,12,,,
    if (change.type) {
        m_line += CChange::KindName(change.oldKind);
        m_line += ',';
        m_line += CChange::KindName(change.newKind);
    } else {
        m_line += ',';
    }
    m_line += ',';
    if (change.size) {
        m_line += std::string_view(std::to_string(change.oldSize));
        m_line += ',';
        m_line += std::string_view(std::to_string(change.newSize));
    } else {
        m_line += ',';
    }
    m_line += ',';
    if (change.date) {
        CCsvWriter::AppendTime(m_line, m_calendar, change.oldTime);
        m_line += ',';
        CCsvWriter::AppendTime(m_line, m_calendar, change.newTime);
    } else {
        m_line += ',';
    }
    m_line += change.content ? ",changed"sv : ","sv;
    m_output.WriteRecord(m_line.View());
}
