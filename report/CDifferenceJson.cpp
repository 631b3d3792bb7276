/*
 * Writes the differences as one JSON object whose "differences" array has one entry per line.
 * Begin opens the object and the array. Added, Removed and Changed each build their entry in
 * m_line through Start and Finish, and End closes both with the counts. An entry waits in m_line
 * until the next one or End, because only then is it known whether a comma follows it.
 */
#include "CDifferenceJson.h"

#include <string>

#include "CJsonWriter.h"

using namespace std::string_view_literals;

void CDifferenceJson::Begin(const CString& oldSide, const CString& newSide) {
    m_line.Empty();
    m_line += '{';
    AppendName("old"sv, oldSide.View());
    m_line += ", "sv;
    AppendName("new"sv, newSide.View());
    m_line += ", \"differences\": ["sv;
    m_output.WriteLine(m_line.View());
}

void CDifferenceJson::Added(std::string_view path) {
    Start(path, "added"sv);
    Finish();
}

void CDifferenceJson::Removed(std::string_view path) {
    Start(path, "removed"sv);
    Finish();
}

void CDifferenceJson::Changed(std::string_view path, const CChange& change) {
    Start(path, "changed"sv);
    // Only the properties that differ get a key, each as an [old, new] pair, so a size going from
    // 10 to 12 gives "size": [10, 12].
    if (change.type) {
        m_line += ", \"type\": [\""sv;
        m_line += CChange::KindName(change.oldKind);
        m_line += "\", \""sv;
        m_line += CChange::KindName(change.newKind);
        m_line += "\"]"sv;
    }
    if (change.size) {
        m_line += ", \"size\": ["sv;
        m_line += std::string_view(std::to_string(change.oldSize));
        m_line += ", "sv;
        m_line += std::string_view(std::to_string(change.newSize));
        m_line += "]"sv;
    }
    if (change.date) {
        m_line += ", \"modified\": ["sv;
        AppendTime(change.oldTime);
        m_line += ", "sv;
        AppendTime(change.newTime);
        m_line += "]"sv;
    }
    if (change.content)
        m_line += ", \"content\": true"sv;
    Finish();
}

// The last entry is written without a comma. With no differences at all, the array closes right
// after Begin's line.
void CDifferenceJson::End(const CDifferenceCounts& counts) {
    if (m_bPending)
        m_output.WriteLine(m_line.View());
    m_line.Assign("], \"added\": "sv);
    m_line += std::string_view(std::to_string(counts.added));
    m_line += ", \"removed\": "sv;
    m_line += std::string_view(std::to_string(counts.removed));
    m_line += ", \"changed\": "sv;
    m_line += std::string_view(std::to_string(counts.changed));
    m_line += ", \"unchanged\": "sv;
    m_line += std::string_view(std::to_string(counts.unchanged));
    m_line += "}"sv;
    m_output.WriteLine(m_line.View());
}

// The difference before this one gets its comma now that one follows.
void CDifferenceJson::Start(std::string_view path, std::string_view change) {
    if (m_bPending) {
        m_line += ","sv;
        m_output.WriteLine(m_line.View());
    }
    m_line.Assign("  {"sv);
    AppendName("path"sv, path);
    m_line += ", \"change\": \""sv;
    m_line += change;
    m_line += "\""sv;
}

void CDifferenceJson::Finish() {
    m_line += "}"sv;
    m_bPending = true;
}

void CDifferenceJson::AppendName(std::string_view key, std::string_view text) {
    m_line += "\""sv;
    m_line += key;
    m_line += "\": "sv;
    // When AppendString reports false, what it appended stays as the value, and a sibling key such
    // as "path_bytes" follows with the hex of the raw bytes.
    if (CJsonWriter::AppendString(m_line, text))
        return;
    m_line += ", \""sv;
    m_line += key;
    m_line += "_bytes\": \""sv;
    CJsonWriter::AppendHex(m_line, text);
    m_line += "\""sv;
}

void CDifferenceJson::AppendTime(CTime time) {
    char text[CLocalCalendar::kTimestampLength];
    const size_t length = m_calendar.FormatTimestamp(time, text);
    // A time the calendar cannot format becomes null rather than an empty string.
    if (length == 0) {
        m_line += "null"sv;
        return;
    }
    m_line += "\""sv;
    m_line += std::string_view(text, length);
    m_line += "\""sv;
}
