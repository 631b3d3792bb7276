#pragma once

#include <vector>

#include "CString.h"

// How the listing is drawn: a flat list of directory paths with their files indented below
// them, or a tree with "|---" and "|___".
enum class ReportView { kList, kTree };

// What kind of document the listing is; the view applies to text only.
enum class ReportFormat { kText, kJson, kHtml, kCsv };

// The order of the entries of a directory; files always come before subdirectories.
enum class ReportSort {
    kNone,  // the file system's own
    kName,  // byte order of the names
    kSize,  // largest first; subdirectories by their totals, or by name without totals
    kDate   // newest first
};

// Everything the user chose about one listing, from the command line or the Windows program's
// settings, handed to the job whole. As constructed, it gives the plain list of old.
struct ReportOptions {
    ReportView view = ReportView::kList;
    bool sizes = false;  // each file's size
    bool dates = false;  // each entry's last-write date
    // What each directory holds below it, and the whole tree's sum after the listing.
    bool totals = false;
    // Levels listed, the directory's own content being the first; deeper directories are listed
    // but not entered. 0 for no limit.
    int maxDepth = 0;
    // Name patterns: entries that match one are not listed, not entered and not counted.
    std::vector<CString> excludes;
    ReportSort sort = ReportSort::kNone;
    bool reverse = false;
    ReportFormat format = ReportFormat::kText;
    // Each regular file's SHA-256, in the formats that show it (JSON, HTML, CSV).
    bool checksums = false;
    // How many archives deep the walk lists archives as folders of their members: 1 for those
    // on disk, 2 for archives inside them too; 0 lists archives as the files they are.
    int archives = 0;
};
