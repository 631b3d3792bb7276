#pragma once

#include "CListingWriter.h"

// Tells what one walk finds to two writers, the first before the second: a listing and whatever
// keeps it as well. The walk looks up what either of them shows.
class CTeeWriter : public CListingWriter {
public:
    CTeeWriter(CListingWriter& first, CListingWriter& second);

    Needs GetNeeds() const override;
    void Begin(const CString& root, CTime now) override;
    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) override;
    void LeaveDirectory(const CDirectoryContents& contents) override;
    void End(const CTotals* totals) override;

private:
    CListingWriter& m_first;
    CListingWriter& m_second;
};
