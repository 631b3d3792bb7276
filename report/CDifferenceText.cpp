/*
 * Writes each difference as one line starting with +, - or ~, followed by the path byte for byte,
 * then a closing line with the four counts. Begin writes nothing. Each line is built in m_line,
 * reset with Assign, and written at once.
 */
#include "CDifferenceText.h"

#include <string>

using namespace std::string_view_literals;

namespace {

// Placed between an old value and its new one in each pair.
const std::string_view kArrow = " \xE2\x86\x92 "sv;

}  // namespace

void CDifferenceText::Added(std::string_view path) {
    m_line.Assign("+ "sv);
    m_line += path;
    m_output.WriteLine(m_line.View());
}

void CDifferenceText::Removed(std::string_view path) {
    m_line.Assign("- "sv);
    m_line += path;
    m_output.WriteLine(m_line.View());
}

void CDifferenceText::Changed(std::string_view path, const CChange& change) {
    m_line.Assign("~ "sv);
    m_line += path;
    // The first item follows the path after two spaces and each later one after a comma, so a
    // change of size and date reads "~ p  size (10 → 12), date (…)".
    std::string_view separator = "  "sv;
    if (change.type) {
        m_line += separator;
        m_line += "type ("sv;
        m_line += CChange::KindName(change.oldKind);
        m_line += kArrow;
        m_line += CChange::KindName(change.newKind);
        m_line += ")"sv;
        separator = ", "sv;
    }
    if (change.size) {
        m_line += separator;
        m_line += "size ("sv;
        m_line += std::string_view(std::to_string(change.oldSize));
        m_line += kArrow;
        m_line += std::string_view(std::to_string(change.newSize));
        m_line += ")"sv;
        separator = ", "sv;
    }
    if (change.date) {
        m_line += separator;
        m_line += "date ("sv;
        AppendTime(change.oldTime);
        m_line += kArrow;
        AppendTime(change.newTime);
        m_line += ")"sv;
        separator = ", "sv;
    }
    if (change.content) {
        m_line += separator;
        m_line += "content"sv;
    }
    m_output.WriteLine(m_line.View());
}

void CDifferenceText::End(const CDifferenceCounts& counts) {
    m_line.Assign(std::to_string(counts.added));
    m_line += " added, "sv;
    m_line += std::string_view(std::to_string(counts.removed));
    m_line += " removed, "sv;
    m_line += std::string_view(std::to_string(counts.changed));
    m_line += " changed, "sv;
    m_line += std::string_view(std::to_string(counts.unchanged));
    m_line += " unchanged"sv;
    m_output.WriteLine(m_line.View());
}

void CDifferenceText::AppendTime(CTime time) {
    char text[CLocalCalendar::kTimestampLength];
    const size_t length = m_calendar.FormatTimestamp(time, text);
    // A time the calendar cannot format is written as "unknown", so the pair still shows both
    // sides.
    m_line += length ? std::string_view(text, length) : "unknown"sv;
}
