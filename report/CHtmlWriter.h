#pragma once

#include <cstddef>
#include <string_view>

#include "CListingWriter.h"
#include "CLocalCalendar.h"
#include "CPageFolding.h"
#include "CTextStream.h"

// The listing as one page that needs nothing else: inline style and script, UTF-8. The
// directory and the time of the listing stand in the title and the heading; a search field
// (see CPageSearch) stands above the tree. The tree is nested lists whose folders open and close
// (<details>), those of the first levels open, the lists of the closed ones inside <noscript>
// (text to a browser with scripts on, made rows by the script as they open); every entry a row of
// name, files (with totals), size, date and (with checksums) the SHA-256, the columns aligned at
// the right; the checksum is cut short on the screen and whole in its tooltip; printed, the whole
// tree is open and every checksum whole. Without scripts the page shows the same tree, without the
// field.
class CHtmlWriter : public CListingWriter {
public:
    CHtmlWriter(CTextStream& output, bool bTotals, bool bChecksums = false);

    Needs GetNeeds() const override;
    void Begin(const CString& root, CTime now) override;
    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) override;
    void LeaveDirectory(const CDirectoryContents&) override {}
    void End(const CTotals* totals) override;

    // Appends text as HTML text: markup characters escaped; control characters marked up as
    // "^A", so that they are seen; what is not UTF-8 as U+FFFD.
    static void AppendText(CString& line, std::string_view text);

private:
    void AppendArchiveMark(const CDirectoryContents& contents);
    // Folders of these first levels are open on the screen; deeper ones open when asked.
    static const size_t kOpenLevels = 2;
    // The closed folders of this level hold their lists, and all below them, as text until
    // they open (see Subdirectory).
    static const size_t kTextLevel = kOpenLevels + 1;

    void WriteStyle();
    void WriteText(std::string_view text);
    void WriteColumns(bool print);
    void AppendEms(int tenths);
    // size is a file's, or a directory's totals.
    void AppendCells(std::string_view name, std::string_view files, bool hasFiles,
                     const CTotals& size, bool hasSize, CTime time, std::string_view unknown);
    void AppendUnknown(std::string_view reason);
    // Appends the start of a cell, tag, which ends where its text begins.
    void OpenCell(std::string_view tag);
    void AppendChecksum(const CDirectoryContents* contents, size_t f, size_t& failed);

    CTextStream& m_output;
    const bool m_bTotals;
    const bool m_bChecksums;
    CLocalCalendar m_calendar;
    CString m_line;
    CPageFolding m_folding;    // the characters of the names, for the search to fold them
    bool m_firstCell = false;  // no cell of the row written yet
    size_t m_depth = 0;        // of the folder being written, the listed directory's content at 0
};
