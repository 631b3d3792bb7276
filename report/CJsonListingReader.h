#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CInputFile.h"
#include "CListingEvents.h"
#include "CString.h"
#include "CTime.h"

// What the head of a listing document says: where it was made, and the options that decided
// which entries and fields it holds.
struct CListingHead {
    int layout = 0;
    CString directory;
    std::vector<CString> excludes;
    int maxDepth = 0;  // 0 for no limit
    bool checksums = false;
    int archives = 0;           // archives listed as folders, so many deep; 0 for none
    bool hasGenerated = false;  // when the listing was made, if it says so
    CTime generated;
};

// Reads back a JSON listing as CJsonWriter writes it, as a stream: the entries go to the events
// one by one as they are read, so that the memory needed is that of the longest name, however
// large the listing. Documents that are not listings of this program, that end before they are
// complete, or whose layout this version does not know, are refused with what and where (line and
// column). Whatever the document, the memory needed stays that of its longest string (bounded)
// and a bit for each level of its deepest value passed over. Unknown fields are passed over, so a
// later version may add some in the same layout.
class CJsonListingReader {
public:
    // Opens the document and reads its head; false with Problem().
    bool Open(const CString& path);
    const CListingHead& Head() const { return m_head; }
    // Reads every entry into events, up to the end of the document; false with Problem(). The
    // events may have been told part of the entries then.
    bool Read(CListingEvents& events);
    // Asked between entries while Read goes on: when it says so, Read stops and returns false,
    // with Stopped().
    void StopWhen(std::function<bool()> stop) { m_stop = std::move(stop); }
    bool Stopped() const { return m_bStopped; }
    // What was wrong, beginning with the document's path: "old.json is cut off at line 3".
    const CString& Problem() const { return m_problem; }

    // A timestamp as the writer writes it ("2011-09-15T10:00:00+02:00" or "...Z"); false when
    // text is not one.
    static bool ParseTimestamp(std::string_view text, CTime& time);

private:
    // The bytes of the document, one at a time; -1 at the end.
    int Peek();
    int Get();
    bool Fill();
    void SkipSpace();

    bool Expect(char c);
    bool ReadString(std::string& text);
    bool ReadCodePoint(uint32_t& code);
    bool ReadHexQuad(uint32_t& code);
    bool ReadNumber(uint64_t& value);
    bool ReadWord(std::string_view word);
    bool SkipValue();
    bool ReadKey(std::string& key);
    bool ReadHead();
    bool ReadOptions();
    bool ReadEntry(CListedEntry& entry, bool& opensEntries);
    bool ReadRest(bool& complete);
    bool ReadEnd();
    bool AfterItem(bool& more);

    bool Foreign(const char* what);
    bool Damaged(const char* what);
    // A value read whole and found wrong: told where it begins.
    bool DamagedValue(const char* what);
    // A fault found after its place was left behind.
    bool DamagedAt(uint64_t line, uint64_t column, const char* what);

    CString m_path;
    CInputFile m_file;
    std::string m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_bAtEnd = false;
    uint64_t m_line = 1;
    uint64_t m_column = 1;
    uint64_t m_valueLine = 1, m_valueColumn = 1;  // where the last value, or the head, began
    CListingHead m_head;
    CString m_problem;
    std::function<bool()> m_stop;
    bool m_bStopped = false;
    // Kept between entries for their memory.
    std::string m_key, m_name, m_nameBytes, m_text;
    std::vector<bool> m_skipping;  // the brackets open in a value passed over
};
