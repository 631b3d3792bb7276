#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "CDirectoryContents.h"
#include "CListingWriter.h"
#include "CNamePattern.h"
#include "CReportHost.h"
#include "CString.h"
#include "CTextStream.h"
#include "CTime.h"
#include "CTotals.h"
#include "CContentsSpool.h"

// 0 is the list view; every other value is the tree view.
typedef int32_t ReportStyle;

// The order of the entries of a directory; files always come before subdirectories.
enum class ReportSort {
    kNone,  // the file system's own
    kName,  // byte order of the names
    kSize,  // largest first; subdirectories by their totals, or by name without totals
    kDate   // newest first
};

enum class ReportFormat { kText, kJson, kHtml };

// One report job: checks the directory, opens the output file (replacing or appending after
// asking), writes the header block and the listing of the whole tree, and closes the file.
class CDirectoryReport {
public:
    explicit CDirectoryReport(CReportHost& host);
    virtual ~CDirectoryReport();

    // Writes one report; false when it stopped, after telling the user why, or when the host
    // cancelled it (the output file is then as it was, and nothing is told).
    bool Run(CString directory, ReportStyle style);
    // True when the last Run ended because the host cancelled it.
    bool WasCancelled() const { return m_bCancelled; }
    // Both walks keep the caller's prefix as it is; the directory ends in the separator.
    void WalkTree(const CString& directory, CString prefix);
    void WalkList(const CString& directory, CString prefix);
    bool FileExists(const CString& path);

    // Appends the separator unless the path's last byte already is one.
    static CString EnsureTrailingBackslash(const CString& path,
                                           char separator = CFileSystem::kSeparator);

    // Room for 20 digits and three separators.
    static const size_t kSizeTextCapacity = 24;
    static size_t PutSizeText(uint64_t length, char* out);
    static CString FormatSizeText(uint64_t length);
    static CString FormatDateText(CTime time);
    static void AppendFileAnnotation(CString& line, std::string_view sizeText,
                                     std::string_view dateText, int32_t bIncludeSize,
                                     int32_t bIncludeTime);
    static void AppendDirectoryAnnotation(CString& line, std::string_view dateText,
                                          int32_t bIncludeTime);
    // A directory's annotation with totals: "   ( 2 files, 52,340 B, 08/01/11 )".
    static void AppendTotalsAnnotation(CString& line, uint64_t files, uint64_t bytes,
                                       std::string_view dateText, int32_t bIncludeTime);
    // "3 directories, 4 files, 1,296,863 B".
    static CString FormatTotalsLine(const CTotals& totals);
    // "1 file", "2 files": a count with the thousands separators of sizes.
    static void AppendCount(CString& text, uint64_t count, std::string_view one,
                            std::string_view many);

    CString m_strOutputFile;
    int32_t m_bIncludeTime;
    int32_t m_bIncludeSize;
    CString m_strRootDir;
    CTextStream* m_pOutput;

    // Beyond the listing of old; with these as constructed, it stays byte for byte the same.
    ReportFormat m_format = ReportFormat::kText;
    bool m_bTotals = false;
    // Levels listed, the directory's own content being the first; deeper directories are listed
    // but not entered. 0 for no limit.
    int m_nMaxDepth = 0;
    // Entries whose names match one of these are not listed, not entered and not counted.
    std::vector<CNamePattern> m_excludes;
    ReportSort m_sort = ReportSort::kNone;
    bool m_bReverse = false;

private:
    bool CheckDirectory();
    bool CheckOutputPath();
    const char* ChooseOpenMode();
    std::unique_ptr<CListingWriter> MakeWriter(ReportStyle style, const CString& prefix);
    void WriteListing(ReportStyle style);
    bool Stopped();
    bool CancelRequested();
    CDirectoryEnumerator& Enumerator();

    CTotals Walk(CListingWriter& writer, const CString& directory);
    void WalkLevel(uint64_t block);
    void Gather(CDirectoryContents& contents);
    bool Excluded(std::string_view name) const;
    void Arrange(CDirectoryContents& contents);
    void PlanSubdirectories(const CDirectoryContents& contents, bool deeper);
    CTotals GatherAll(uint64_t& block);
    CDirectoryContents* EnterLevel();
    void LeaveLevel();

    CReportHost& m_host;
    CDirectoryEnumerator* m_pEnumerator = nullptr;              // set while Run walks
    std::vector<std::unique_ptr<CDirectoryContents>> m_levels;  // one per depth of the walk
    size_t m_depth = 0;
    CString m_path;  // the directory being read, ending in the separator
    char m_separator = CFileSystem::kSeparator;
    // While a walk runs: its writer, what it looks up, and with totals the tree gathered before.
    CListingWriter* m_pWriter = nullptr;
    bool m_bWantLength = false, m_bWantTime = false, m_bWantLinks = false;
    std::unique_ptr<CContentsSpool> m_pSpool;
    bool m_bCancelled = false;
    CStringList m_plan;  // kept between directories for its memory
};
