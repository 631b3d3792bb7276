#pragma once

#include <string_view>

// The page's own files in report/page/, which editors and linters read as what they are, put
// into the program byte for byte as they stood when it was built (cmake/Embed.cmake).
class CPageFiles {
public:
    // page.css: the page's style sheet, the screen's and the printed page's, without the lines
    // that place the cells (the page's columns vary): each line that is kColumns or
    // kPrintedColumns stands where the page writer puts them.
    static std::string_view Style();
    // search.js: the script of the page's search (see CPageSearch), without its element.
    static std::string_view Script();

    static constexpr std::string_view kColumns =
        "/* The cells' places: the program writes them for the columns the page has. */";
    static constexpr std::string_view kPrintedColumns =
        "  /* The printed cells' places: the program writes them for the columns the page has. */";
};
