#pragma once

#include <cstddef>
#include <string_view>

#include "CListingWriter.h"
#include "CLocalCalendar.h"
#include "CTextStream.h"
#include "ReportOptions.h"

// The listing as one JSON document, written line by line as the walk goes:
//     {"listing": "quorvel", "layout": 1, "directory": "/srv/Data/",
//      "generated": "2026-12-11T13:05:22+01:00",
//      "options": {"exclude": [], "max_depth": 0, "checksum": false}, "entries": [
//       {"name": "notes.txt", "type": "file", "size": 1234567, "modified": "..."},
//       {"name": "Photos", "type": "directory", "modified": "...", "entries": [
//         ...
//       ]}
//     ]}
// Every entry has its name, type and last-write time; files their length; links "link": true;
// directories that were entered their "entries", and after them "error" with the system's
// reason when they could not be read in full (the listed directory's own at the end); with totals,
// directories their "files" and "size" below them, and the document those of the whole tree with
// its "directories". A name that is not UTF-8 is written with U+FFFD for what cannot be read, and
// its bytes in hexadecimal follow in "name_bytes". The head says what the document is ("listing",
// the "layout" of this version) and the options that decide which entries and fields it holds, so
// that it can be read back and a directory walked again as it was (see CJsonListingReader). With
// checksums, every regular file has its "sha256", or "error" with the reason it could not be read.
// An entry whose size and date could not be looked up has them null, and "error" with the reason
// (a directory that was entered has it before its "entries", unless it could not be read either:
// then the "error" after its entries tells the one reason).
class CJsonWriter : public CListingWriter {
public:
    // The layout of the document this version writes; a reader knows it and those before it.
    static const int kLayout = 1;

    CJsonWriter(CTextStream& output, const ReportOptions& options);

    Needs GetNeeds() const override;
    void Begin(const CString& root, CTime now) override;
    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) override;
    void LeaveDirectory(const CDirectoryContents& contents) override;
    void End(const CTotals* totals) override;

    // Appends text as a JSON string, quotes included; false when text is not valid UTF-8.
    static bool AppendString(CString& line, std::string_view text);
    // Appends the bytes as lowercase hexadecimal digits.
    static void AppendHex(CString& line, std::string_view bytes);

private:
    // "key": "name", and "key_bytes" with the bytes in hexadecimal when name is not UTF-8.
    void AppendName(std::string_view key, std::string_view name);
    void AppendNumber(std::string_view key, uint64_t value);
    void AppendTime(CTime time);
    void AppendOptions();
    void AppendChecksum(const CDirectoryContents& contents, size_t f, size_t& failed);
    void AppendFailure();
    void AppendError(std::string_view reason);
    void AppendTotalSize(const CTotals& totals);
    void Indent();
    // After every entry of a directory but its last.
    void EndEntry(const CDirectoryContents& contents, bool lastFile, size_t subdirectory);

    CTextStream& m_output;
    const ReportOptions& m_options;
    CLocalCalendar m_calendar;
    CString m_line;
    size_t m_depth = 0;
    // Why the directory just left could not be read in full; it follows its entries.
    CString m_failure;
    // The line that opens a directory's entries waits for them: an empty directory's "[]" then
    // closes on the same line.
    bool m_bOpening = false;
    // The opening line of a directory entered whose date is unknown: where its "error" goes, and
    // why. It goes there only when the directory itself can be read.
    size_t m_nErrorAt = 0;
    std::string_view m_detailsFailure;
};
