/*
 * Decodes one UTF-8 character at a time. The lead byte fixes how many trail bytes follow and may
 * narrow the range of the first trail byte; every later trail byte must lie in 0x80–0xBF.
 */
#include "CUtf8.h"

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

}  // namespace

// The well-formed sequences are those of the Unicode standard's table: no overlong forms, no
// surrogates, nothing above U+10FFFF. The second byte's range depends on the first.
bool CUtf8::Decode(std::string_view text, size_t pos, uint32_t& code, size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    length = 1;
    code = kReplacement;
    // ASCII is one byte long and its code point is the byte itself.
    if (lead < 0x80) {
        code = lead;
        return true;
    }
    size_t needed;
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are not accepted as lead bytes, because they could only begin overlong forms.
    if (InRange(lead, 0xC2, 0xDF)) {
        needed = 1;
        code = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        needed = 2;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        needed = 3;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        code = kReplacement;
        return false;
    }
    // Example: E0 A0 80 starts with code 0. The first trail byte adds 0x20, and shifting by 6 with
    // the second trail byte gives 0x800.
    for (size_t i = 1; i <= needed; i++) {
        if (pos + i >= text.size() ||
            !InRange(static_cast<unsigned char>(text[pos + i]), low, high)) {
            // The bytes read before the failing byte form the ill-formed part. For example, E0 41
            // gives length 1, so 41 is decoded on its own next.
            length = i;
            code = kReplacement;
            return false;
        }
        code = code << 6 | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    length = needed + 1;
    return true;
}
