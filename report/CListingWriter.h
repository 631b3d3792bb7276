#pragma once

#include <cstddef>

#include "CDirectoryContents.h"
#include "CString.h"
#include "CTime.h"
#include "CTotals.h"

// Writes what one walk finds, in the order of the listing, in one form: the tree or the list
// view, JSON, HTML. The walk decides what is listed, in which order and how deep; a writer only
// decides how it looks. For every directory that is read, EnterDirectory comes first (with its
// files), then each subdirectory between Subdirectory and EndSubdirectory (with the
// subdirectory's own directory in between when it is entered), then LeaveDirectory.
class CListingWriter {
public:
    // What the writer shows of the entries, so that the walk looks up no more than that.
    struct Needs {
        bool sizes = false;
        bool dates = false;
        bool links = false;      // which files are links
        bool checksums = false;  // the SHA-256 of each regular file
    };

    virtual ~CListingWriter() = default;

    virtual Needs GetNeeds() const = 0;
    // Before the walk: the listed directory (ending in the separator) and the time of the listing.
    virtual void Begin(const CString& root, CTime now) = 0;
    // A directory has been read; its files come now.
    virtual void EnterDirectory(const CDirectoryContents& contents) = 0;
    // The k-th subdirectory of contents, whose path is given (ending in the separator).
    virtual void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                              bool entered) = 0;
    virtual void EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) = 0;
    virtual void LeaveDirectory(const CDirectoryContents& contents) = 0;
    // After the walk; totals of the whole tree when they were asked for, else null.
    virtual void End(const CTotals* totals) = 0;
};
