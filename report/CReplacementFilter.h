#pragma once

#include "COutputFile.h"
#include "CString.h"
#include "CWrappingEnumerator.h"

// Passes a directory enumeration on while the output file is being replaced, so that a listing
// of the output's own directory shows the tree as replacing the file in place would: the
// replacement being written beside the output never appears, and the output's entry carries
// the length and time of what has been written so far, as a file rewritten in place would.
// Only entries with one of the two names are looked at more closely.
class CReplacementFilter : public CWrappingEnumerator {
public:
    CReplacementFilter(CDirectoryEnumerator& inner, const COutputFile& output);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;

private:
    bool Is(const CDirectoryEntry& entry, std::string_view name, bool replacement);

    const COutputFile& m_output;
    CString m_strDirectory;
    CString m_strPath;
};
