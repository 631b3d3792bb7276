#pragma once

#include "CListingEvents.h"
#include "CListingWriter.h"

// Passes what a walk finds on as listing events, entry by entry, so that a walk of a folder can
// be compared as a listing read back is.
class CWalkEvents : public CListingWriter {
public:
    CWalkEvents(CListingEvents& events, bool checksums);

    Needs GetNeeds() const override;
    void Begin(const CString&, CTime) override {}
    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void EndSubdirectory(const CDirectoryContents&, size_t, bool) override {}
    void LeaveDirectory(const CDirectoryContents&) override;
    void End(const CTotals*) override {}

private:
    CListingEvents& m_events;
    const bool m_bChecksums;
    CListedEntry m_entry;
};
