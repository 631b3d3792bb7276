#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// What the page's search needs to fold names and what is typed as --find folds them (CTextFold,
// accents left out), carried in the page as small as it can be. The script decomposes a text
// with the browser's own canonical decomposition, replaces each character found in "fold" by its
// folded form and drops each one in "gone" (the marks left out), then composes the text again.
//
// "fold" holds the characters (without a decomposition of their own) whose fold is not
// themselves and whose fold is made only of characters that the page's folded names hold:
// those of the names themselves, and any other a pattern may hold that could still find a name.
// A character of a pattern that is in neither folds to something no name holds, or is itself;
// left as it is, it finds nothing, as --find finds nothing.
class CPageFolding {
public:
    // Each name of the page, as it is written.
    void Add(std::string_view name);
    // The data as one JSON object: {"fold": {"É": "e", ...}, "gone": "300-36f 483-489 ..."},
    // "gone" naming the codes in hexadecimal, a range or one code at a time.
    std::string Json() const;

private:
    std::bitset<128> m_ascii;
    std::unordered_set<uint32_t> m_codes;  // beyond ASCII
};
