/*
 * Converts between UTF-8 and UTF-16 by hand, one code point at a time. Decode checks and reads one
 * multi-byte sequence for ToUtf16, which splits points above U+FFFF into surrogate pairs.
 * FromUtf16 joins pairs again and writes a lone surrogate in its three-byte form, so the two
 * directions round-trip such units.
 */
#include "Utf16.h"

namespace {

const wchar_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the sequence that begins at text[i], and its length; 0 for a malformed
// sequence. Overlong forms and values past U+10FFFF are malformed; surrogates are not, so that
// the three-byte form of a lone surrogate comes back.
size_t Decode(std::string_view text, size_t i, char32_t& point) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t least;
    // Leads 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms; leads
    // above 0xF4 start values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is malformed.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; k++) {
        const unsigned char byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte))
            return 0;
        point = (point << 6) | (byte & 0x3F);
    }
    // E0 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong; ED A0 80 gives
    // 0xD800 and passes.
    return point >= least && point <= 0x10FFFF ? length : 0;
}

}  // namespace

std::wstring ToUtf16(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            wide += static_cast<wchar_t>(lead);
            i++;
            continue;
        }
        char32_t point;
        const size_t length = Decode(text, i, point);
        // Only the bad lead byte is skipped, so valid bytes after it still decode; each stray
        // continuation byte becomes its own U+FFFD.
        if (length == 0) {
            wide += kReplacement;
            i++;
        } else if (point < 0x10000) {
            wide += static_cast<wchar_t>(point);
            i += length;
        } else {
            // U+1F600 gives 0xF600 here, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            point -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (point >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
            i += length;
        }
    }
    return wide;
}

void FromUtf16(std::wstring_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); i++) {
        // Read as a 16-bit unit, so the comparisons below see it unsigned.
        char32_t unit = static_cast<char16_t>(text[i]);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
            continue;
        }
        // Only a high surrogate followed by a low one is a pair; a lone surrogate of either kind
        // takes the three-byte form below.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (!pair) {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
            continue;
        }
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
        const char32_t point = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Each UTF-16 unit needs at least one byte, so the text's size is a lower bound.
CString FromUtf16(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    FromUtf16(text, out);
    return CString(std::move(out));
}
