#pragma once

#include "CListingIndex.h"
#include "CReportHost.h"
#include "CString.h"
#include "ReportOptions.h"

// One comparison job: a listing (the old side) with a folder, walked again with the options the
// listing records, or with a second listing (the new side). Both listings are read to their end
// before anything is written: a document that is refused leaves the output untouched.
class CComparison {
public:
    enum Outcome { kSame, kDifferent, kTrouble };

    explicit CComparison(CReportHost& host) : m_host(host) {}

    // Writes the differences in the format (text, JSON or CSV) to output, which the host opens.
    // kTrouble after telling the user why: a listing refused, the new side missing, the output
    // not written; or entries of the new side that could not be read.
    Outcome Run(const CString& oldListing, const CString& newSide, ReportFormat format,
                const CString& output);
    // The same with the old side read already into old (a volume of the catalogue), shown as
    // oldName; a folder on the new side is walked with walkOptions.
    Outcome Run(CListingIndex& old, const CString& oldName, const ReportOptions& walkOptions,
                const CString& newSide, ReportFormat format, const CString& output);
    bool WasCancelled() const { return m_bCancelled; }

private:
    CReportHost& m_host;
    bool m_bCancelled = false;
};
