#pragma once

#include <string_view>

// The search field of the HTML page, in three pieces that the page writer places: its style, the
// form above the tree and the script at the end of the page, which reads the names the page
// already holds from its text, so that each entry's markup carries no more than a tab for it
// (see CHtmlWriter). Typing searches every name
// of the listing: a glob on the whole name when the text has "*", "?" or "[" (with "[!...]",
// ranges and "\" as in --exclude), else a substring; case is ignored as the browser's lower
// case goes, beyond ASCII too. The results show each entry's path from the listed directory
// (a folder's ending in the separator) with its size and date as the tree shows them, "N found"
// above them, the first 1,000 of them. Clicking one opens its folders, marks it and brings it
// into view. The text stands in the page's address as "#find=TEXT": a page opened with it runs
// that search. Without scripts the form stays hidden and the page is the whole tree as before.
class CPageSearch {
public:
    // Lines of the style sheet, the screen's and the printed page's.
    static const std::string_view kStyle[7];
    // The form, hidden until the script shows it.
    static const std::string_view kForm;
    // The script, one element.
    static const std::string_view kScript;
};
