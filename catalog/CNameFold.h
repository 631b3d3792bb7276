#pragma once

#include <string>
#include <string_view>

// How the catalogue ignores case: each upper-case letter of ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic becomes its lower-case letter (and the final sigma a sigma); every other
// character, and every byte that is not well-formed UTF-8, stays as it is. The names in the index
// and every pattern are folded alike, so that a search through the index and a scan of the names
// agree, on every host.
class CNameFold {
public:
    static void Fold(std::string_view name, std::string& folded);
    static uint32_t FoldCode(uint32_t code);
};
