#pragma once

#include <string_view>

// The search field of the HTML page, in three pieces that the page writer places: its style (in
// report/page/page.css, with the page's), the form above the tree and the script at the end of
// the page (report/page/search.js: plain script of the kind every browser of the last years
// runs, without modules or libraries; see CPageFiles), which reads the names the page
// already holds, most of them from the text that the closed folders' rows are until they open
// (see CHtmlWriter), so that each entry's markup carries no more than a tab for it. The script
// makes a folder's rows of that text when it opens, and all of them before printing.
// Typing searches every name
// of the listing: a glob on the whole name when the text has "*", "?" or "[" (with "[!...]",
// ranges and "\" as in --exclude), else a substring; names and text are folded as --find folds
// them (case, accents, composed or decomposed forms ignored; see CPageFolding). The results show each entry's path from the listed directory
// (a folder's ending in the separator) with its size and date as the tree shows them, "N found"
// above them, the first 1,000 of them. Clicking one opens its folders, marks it and brings it
// into view. The text stands in the page's address as "#find=TEXT": a page opened with it runs
// that search. Without scripts the form stays hidden and the page is the whole tree as before.
class CPageSearch {
public:
    // The form, hidden until the script shows it.
    static const std::string_view kForm;
};
