#pragma once

#include <cstddef>

#include "CCatalog.h"
#include "CListingIndex.h"
#include "CReportHost.h"
#include "CString.h"
#include "ReportOptions.h"

// Writes the listing of a volume of the catalogue, or of one folder inside it, as a walk of the
// same tree with the same options wrote it when the volume was added: the catalogue tells the
// volume's entries as events, an index keeps them, and the report job walks them through an
// enumeration of its own, so that every view, format, sort, depth, exclude and total is the
// listing's own. The header's time is that of the add, its directory the volume's root as it was
// listed (or the folder below it). Checksums are those the catalogue holds; what it does not hold
// is shown as the listing shows the unknown.
class CCatalogListing {
public:
    CCatalogListing(CCatalog& catalog, CReportHost& host) : m_catalog(catalog), m_host(host) {}

    // Writes the listing of the volume named volume (folder: a path inside it, relative to its
    // root, empty for the whole volume) to output, asking the host about an existing file as a
    // listing does. False with Problem() when there is no such volume or folder, or the
    // catalogue cannot be read (the host is told nothing then); false with an empty Problem()
    // when the report stopped after telling the host why, or was cancelled.
    bool Write(const CString& volume, const CString& folder, const ReportOptions& options,
               const CString& output);
    bool Write(const CCatalogVolume& volume, const CString& folder, const ReportOptions& options,
               const CString& output);
    // One listing of every volume: a folder of the catalogue's own path holding each volume as a
    // folder named "NAME (label L, serial S, 3.2 MB free, note N)", its entries below it.
    bool WriteAll(const ReportOptions& options, const CString& output);
    // The listing of the folder that holds a result of a search.
    bool WriteFolderOf(const CCatalogResult& result, const ReportOptions& options,
                       const CString& output);

    const CString& Problem() const { return m_problem; }
    bool WasCancelled() const { return m_bCancelled; }
    // How many directories the listing met that were read in part when they were catalogued.
    size_t Unreadable() const { return m_nUnreadable; }

private:
    bool Fail(const CString& text);
    bool Run(CListingIndex& index, const CString& root, const CString& folder, CTime listed,
             const ReportOptions& options, const CString& output);
    static CString FolderName(const CCatalogVolume& volume);

    CCatalog& m_catalog;
    CReportHost& m_host;
    CString m_problem;
    bool m_bCancelled = false;
    size_t m_nUnreadable = 0;
};
