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
#include "ReportOptions.h"

// One report job: checks the directory, opens the output file (replacing or appending after
// asking), writes the header block and the listing of the whole tree, and closes the file.
class CDirectoryReport {
public:
    explicit CDirectoryReport(CReportHost& host);
    virtual ~CDirectoryReport();

    // Writes one report of directory with the options; false when it stopped, after telling the
    // user why, or when the host cancelled it (the output file is then as it was, and nothing is
    // told).
    bool Run(CString directory, const ReportOptions& options);
    // True when the last Run ended because the host cancelled it.
    bool WasCancelled() const { return m_bCancelled; }
    // How many directories the last Run could not read in full, and files it could not read for
    // their checksums; each was told to the host.
    size_t Unreadable() const { return m_nUnreadable; }
    // Both walks keep the caller's prefix as it is; the directory ends in the separator.
    void WalkTree(const CString& directory, CString prefix);
    void WalkList(const CString& directory, CString prefix);
    // Walks directory (ending in the separator) with the options into writer, without an output
    // file: for a comparison. Cancelled as Run is.
    void WalkInto(CListingWriter& writer, const CString& directory, const ReportOptions& options);
    bool FileExists(const CString& path);

    // Appends the separator unless the path's last byte already is one.
    static CString EnsureTrailingBackslash(const CString& path,
                                           char separator = CFileSystem::kSeparator);

    CString m_strOutputFile;
    CString m_strRootDir;
    CTextStream* m_pOutput;
    // What the user chose; Run takes them, the walks follow them.
    ReportOptions m_options;
    // A second writer that Run's walk tells as it tells the listing (the catalogue, keeping the
    // listing); null for none. It cannot change the listing: the walk only looks up more.
    CListingWriter* m_pAlso = nullptr;
    // False when the host's enumeration reads no file system (a volume of the catalogue): the
    // output file being written cannot appear in the tree, so it is not looked for.
    bool m_bOutputMayBeListed = true;

protected:
    // Where the first pass of totals keeps the tree; a test may hand out one that fails.
    virtual std::unique_ptr<CContentsSpool> MakeSpool();

private:
    static const size_t kEntriesPerCancelCheck = 64;

    bool CheckDirectory();
    CString CommitFailure(const COutputFile& file) const;
    bool CheckOutputPath();
    const char* ChooseOpenMode();
    std::unique_ptr<CListingWriter> MakeWriter(const CString& prefix);
    void WriteListing();
    bool Stopped();
    bool CancelRequested();
    CDirectoryEnumerator& Enumerator();

    CTotals Walk(CListingWriter& writer, const CString& directory);
    CTotals WalkLevel(uint64_t& block);
    void Read(CDirectoryContents& contents, uint64_t block, bool deeper);
    void Gather(CDirectoryContents& contents);
    void TakeChecksums(CDirectoryContents& contents);
    void Failed(CDirectoryContents& contents, const CString& reason);
    void DetailsFailed(CDirectoryContents& contents, const CDirectoryEntry& entry);
    void TellDetailsUntold(const CDirectoryContents& contents);
    void TellUnreadable(const CString& reason);
    bool Excluded(std::string_view name) const;
    void Arrange(CDirectoryContents& contents);
    void PlanSubdirectories(const CDirectoryContents& contents, bool deeper);
    CDirectoryContents* EnterLevel();
    void LeaveLevel();

    CReportHost& m_host;
    CDirectoryEnumerator* m_pEnumerator = nullptr;              // set while Run walks
    std::vector<std::unique_ptr<CDirectoryContents>> m_levels;  // one per depth of the walk
    size_t m_depth = 0;
    CString m_path;  // the directory being read, ending in the separator
    char m_separator = CFileSystem::kSeparator;
    // While a walk runs: what it looks up, and with totals the spool of the tree gathered before.
    bool m_bWantLength = false, m_bWantTime = false, m_bWantLinks = false;
    bool m_bWantChecksums = false;
    std::unique_ptr<CContentsSpool> m_pSpool;
    // The pass under way: its writer, and how it goes. The first pass of totals gathers every
    // directory to every depth in the order it was read, writes nothing and keeps them in the
    // spool; the listing then takes them from there.
    CListingWriter* m_pWriter = nullptr;
    bool m_bGathering = false;
    std::vector<CNamePattern> m_excludes;
    bool m_bCancelled = false;
    size_t m_nUnreadable = 0;
    CStringList m_plan;  // kept between directories for its memory
    // Why the date of the directory being entered could not be looked up, until it is read.
    CString m_detailsUntold;
};
