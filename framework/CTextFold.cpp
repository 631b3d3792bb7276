#include "CTextFold.h"

#include <utf8proc.h>

#include <algorithm>

namespace {

// Raised whenever the rule of this file changes what a name folds to.
const char kRuleVersion[] = "1";

const int32_t kCombiningDotAbove = 0x307;

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The length of the well-formed UTF-8 at the head of text, up to the first byte that is not.
size_t ValidLength(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t pos = 0;
    while (pos < text.size()) {
        if (bytes[pos] < 0x80) {
            pos++;
            continue;
        }
        utf8proc_int32_t code;
        const utf8proc_ssize_t length =
            utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &code);
        if (length <= 0 || code < 0)
            break;
        pos += static_cast<size_t>(length);
    }
    return pos;
}

}  // namespace

std::string CTextFold::Version() {
    return std::string("utf8proc ") + utf8proc_version() + " (Unicode " +
           utf8proc_unicode_version() + "), fold " + kRuleVersion;
}

// Most characters fold to themselves; the library's properties tell which may not (those of a
// case folding, a decomposition or a combining class), and only those are folded to see.
std::vector<CTextFold::Change> CTextFold::Changes() {
    std::vector<Change> changes;
    CTextFold fold;
    std::string text, folded;
    const auto options =
        static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STABLE);
    for (int32_t code = 0; code <= 0x10FFFF; code++) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const utf8proc_property_t* property = utf8proc_get_property(code);
        if (property->category == UTF8PROC_CATEGORY_CN)
            continue;
        if (property->casefold_seqindex == UINT16_MAX && property->decomp_seqindex == UINT16_MAX &&
            property->combining_class == 0)
            continue;
        utf8proc_uint8_t encoded[4];
        text.assign(reinterpret_cast<const char*>(encoded),
                    static_cast<size_t>(utf8proc_encode_char(code, encoded)));
        fold.Fold(text, folded);
        if (folded == text)
            continue;
        Change change;
        change.code = static_cast<uint32_t>(code);
        int32_t own[8];
        change.decomposes =
            utf8proc_decompose_char(code, own, 8, UTF8PROC_DECOMPOSE, nullptr) != 1 ||
            own[0] != code;
        change.folded = folded;
        int32_t parts[32];
        const utf8proc_ssize_t count =
            utf8proc_decompose(reinterpret_cast<const utf8proc_uint8_t*>(folded.data()),
                               static_cast<utf8proc_ssize_t>(folded.size()), parts, 32, options);
        for (utf8proc_ssize_t i = 0; i < count && i < 32; i++)
            change.parts.push_back(static_cast<uint32_t>(parts[i]));
        changes.push_back(std::move(change));
    }
    return changes;
}

std::string CTextFold::Fold(std::string_view text) {
    std::string folded;
    Fold(text, folded);
    return folded;
}

void CTextFold::Fold(std::string_view text, std::string& folded) {
    folded.clear();
    if (IsAscii(text)) {
        folded.resize(text.size());
        for (size_t i = 0; i < text.size(); i++) folded[i] = LowerAscii(text[i]);
        return;
    }
    // An ASCII character followed by another, or by nothing, is folded alone: nothing composes
    // with it or is reordered across it. The library sees the rest, each run of bytes beyond
    // ASCII with the character before it, which a mark may belong to.
    for (size_t pos = 0; pos < text.size();) {
        const bool ascii = static_cast<unsigned char>(text[pos]) < 0x80;
        if (ascii && (pos + 1 == text.size() || static_cast<unsigned char>(text[pos + 1]) < 0x80)) {
            folded += LowerAscii(text[pos++]);
            continue;
        }
        size_t end = pos + 1;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) end++;
        FoldRun(text.substr(pos, end - pos), folded);
        pos = end;
    }
}

// Each well-formed part is folded on its own; a byte that is not UTF-8 is copied between.
void CTextFold::FoldRun(std::string_view text, std::string& folded) {
    while (!text.empty()) {
        const size_t valid = ValidLength(text);
        FoldValid(text.substr(0, valid), folded);
        if (valid < text.size())
            folded += text[valid];
        text.remove_prefix(std::min(valid + 1, text.size()));
    }
}

// Case-folded and decomposed in canonical order by the library, the marks left out as asked,
// then composed again.
void CTextFold::FoldValid(std::string_view text, std::string& folded) {
    if (text.empty())
        return;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto options =
        static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STABLE);
    // A character decomposes into a few at most; the library says so when the room is short.
    if (m_codes.size() < text.size() * 2 + 16)
        m_codes.resize(text.size() * 2 + 16);
    utf8proc_ssize_t count =
        utf8proc_decompose(bytes, static_cast<utf8proc_ssize_t>(text.size()), m_codes.data(),
                           static_cast<utf8proc_ssize_t>(m_codes.size()), options);
    if (count > static_cast<utf8proc_ssize_t>(m_codes.size())) {
        m_codes.resize(static_cast<size_t>(count));
        count = utf8proc_decompose(bytes, static_cast<utf8proc_ssize_t>(text.size()),
                                   m_codes.data(), count, options);
    }
    if (count < 0) {  // cannot happen on well-formed text; kept as it is rather than lost
        folded.append(text);
        return;
    }
    utf8proc_ssize_t kept = 0;
    for (utf8proc_ssize_t i = 0; i < count; i++) {
        const int32_t code = m_codes[static_cast<size_t>(i)];
        const bool dotOnI = code == kCombiningDotAbove && kept > 0 && m_codes[kept - 1] == 'i';
        if (dotOnI ||
            (m_accents == kIgnoreAccents && utf8proc_get_property(code)->combining_class != 0))
            continue;
        m_codes[static_cast<size_t>(kept++)] = code;
    }
    kept = utf8proc_normalize_utf32(
        m_codes.data(), kept, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    utf8proc_uint8_t encoded[4];
    for (utf8proc_ssize_t i = 0; i < kept; i++) {
        const utf8proc_ssize_t length =
            utf8proc_encode_char(m_codes[static_cast<size_t>(i)], encoded);
        folded.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
    }
}
