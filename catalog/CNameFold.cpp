/*
 * Lower-cases a UTF-8 name one character at a time. ASCII bytes are folded in place. A well-formed
 * multi-byte sequence is decoded, mapped by FoldCode and encoded again by Append. Bytes that fail
 * to decode are copied unchanged.
 */
#include "CNameFold.h"

#include <cstdint>

#include "CUtf8.h"

namespace {

// Encodes one code point as UTF-8 in one to four bytes, chosen by its size; for example, 0xE9
// becomes 0xC3 0xA9.
void Append(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Each range holds case pairs either at a fixed distance or as even upper and odd lower
// neighbours; for example, 0x100 gives 0x101.
uint32_t CNameFold::FoldCode(uint32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)  // À to Þ, but not the multiplication sign
        return c == 0xD7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x137)  // Latin Extended-A: upper even, lower odd
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))  // upper odd
        return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return c | 1;
    if (c == 0x178)  // Ÿ
        return 0xFF;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)  // Greek capitals, with dialytika
        return c + 32;
    if (c == 0x386)
        return 0x3AC;
    // The three accented capitals keep their order: 0x388 plus 37 is 0x3AD.
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c == 0x3C2)  // final sigma
        return 0x3C3;
    if (c >= 0x410 && c <= 0x42F)  // Cyrillic А to Я
        return c + 32;
    // Ѐ is 0x400; plus 80 it is 0x450, where its lower-case row starts.
    if (c >= 0x400 && c <= 0x40F)  // Ѐ to Џ
        return c + 80;
    return c;
}

void CNameFold::Fold(std::string_view name, std::string& folded) {
    folded.clear();
    size_t pos = 0;
    while (pos < name.size()) {
        const unsigned char byte = static_cast<unsigned char>(name[pos]);
        if (byte < 0x80) {
            // ASCII needs no decoding: 'A' (0x41) plus 32 is 'a'.
            folded += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            pos++;
            continue;
        }
        uint32_t code;
        size_t length;
        // On a failed decode, the bytes of the reported length are kept as they are, so pos still
        // advances.
        if (CUtf8::Decode(name, pos, code, length))
            Append(FoldCode(code), folded);
        else
            folded.append(name.substr(pos, length));
        pos += length;
    }
}
