#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Names are byte strings that are usually, but not always, UTF-8. Where a name has to become
// text of a document (JSON, HTML) or be matched character by character, it is read with these.
class CUtf8 {
public:
    static const uint32_t kReplacement = 0xFFFD;

    // The character that begins at text[pos]: true with its code point and byte count when the
    // bytes there are well-formed UTF-8. Otherwise false, with length the maximal part of an
    // ill-formed sequence (at least one byte), which counts as one U+FFFD, as Unicode recommends.
    static bool Decode(std::string_view text, size_t pos, uint32_t& code, size_t& length);
};
