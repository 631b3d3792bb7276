#pragma once

#include "CDifferenceWriter.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"

// The differences as one JSON document, one difference a line:
//     {"old": "old.json", "new": "/srv/Data/", "differences": [
//       {"path": "notes.txt", "change": "changed", "size": [10, 12]},
//       {"path": "Photos/", "change": "added"},
//       {"path": "a.jpg", "change": "changed", "type": ["file", "directory"]}
//     ], "added": 1, "removed": 0, "changed": 2, "unchanged": 40}
// A changed entry has a pair [old, new] for each of "type", "size" and "modified" that differ,
// and "content": true. A path that is not UTF-8 has its bytes in "path_bytes", as names do in a
// listing.
class CDifferenceJson : public CDifferenceWriter {
public:
    explicit CDifferenceJson(CTextStream& output) : m_output(output) {}

    void Begin(const CString& oldSide, const CString& newSide) override;
    void Added(std::string_view path) override;
    void Removed(std::string_view path) override;
    void Changed(std::string_view path, const CChange& change) override;
    void End(const CDifferenceCounts& counts) override;

private:
    void Start(std::string_view path, std::string_view change);
    void AppendName(std::string_view key, std::string_view text);
    void AppendTime(CTime time);
    void Finish();

    CTextStream& m_output;
    CLocalCalendar m_calendar;
    CString m_line;
    bool m_bPending = false;  // a difference waits in m_line for the comma that may follow it
};
