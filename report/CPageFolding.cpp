/*
 * Collects which characters the page's names hold (ASCII in a bitset, the rest as decoded codes)
 * and turns CTextFold's changes into the compact JSON the page script reads. Json keeps a fold
 * only when every part it folds to occurs in the folded names, and lists the changes that fold to
 * nothing as hexadecimal ranges. Json sees only the names added before it.
 */
#include "CPageFolding.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "CTextFold.h"
#include "CUtf8.h"

namespace {

void AppendJsonString(std::string_view text, std::string& out) {
    out += '"';
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\' || c == '<') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendUtf8(uint32_t code, std::string& out) {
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

std::string Hex(uint32_t code) {
    char text[12];
    // Lowercase hexadecimal without leading zeros: 0x300 gives "300".
    std::snprintf(text, sizeof text, "%x", code);
    return text;
}

}  // namespace

void CPageFolding::Add(std::string_view name) {
    for (size_t pos = 0; pos < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[pos]);
        if (byte < 0x80) {
            m_ascii.set(byte);
            pos++;
            continue;
        }
        uint32_t code;
        size_t length;
        // The page shows a byte that is not UTF-8 as U+FFFD, which folds to itself.
        if (CUtf8::Decode(name, pos, code, length))
            m_codes.insert(code);
        pos += length;
    }
}

std::string CPageFolding::Json() const {
    const std::vector<CTextFold::Change> changes = CTextFold::Changes();
    std::unordered_map<uint32_t, const CTextFold::Change*> byCode;
    for (const CTextFold::Change& change : changes) byCode.emplace(change.code, &change);
    // What the folded names hold: the folded parts of each character of the names.
    std::unordered_set<uint32_t> held;
    // A character with no change folds to itself; otherwise the names hold its folded parts
    // instead.
    auto hold = [&](uint32_t code) {
        auto found = byCode.find(code);
        if (found == byCode.end())
            held.insert(code);
        else
            held.insert(found->second->parts.begin(), found->second->parts.end());
    };
    for (uint32_t code = 0; code < 128; code++) {
        if (m_ascii.test(code))
            hold(code);
    }
    for (uint32_t code : m_codes) hold(code);

    std::string json = "{\"fold\":{";
    bool first = true;
    for (const CTextFold::Change& change : changes) {
        // Changes with a decomposition of their own are left to the browser's decomposition, and
        // empty folds go to "gone" instead.
        if (change.decomposes || change.folded.empty())
            continue;
        bool reachable = true;
        // Example: if the folded names hold only 'a' and 'b', a change whose parts are {a} is kept
        // and one that also needs 'c' is dropped.
        for (uint32_t part : change.parts) reachable = reachable && held.count(part) != 0;
        if (!reachable)
            continue;
        if (!first)
            json += ',';
        first = false;
        std::string key;
        AppendUtf8(change.code, key);
        AppendJsonString(key, json);
        json += ':';
        AppendJsonString(change.folded, json);
    }
    json += "},\"gone\":\"";
    // The marks left out, in ranges of consecutive codes.
    first = true;
    for (size_t i = 0; i < changes.size(); i++) {
        if (changes[i].decomposes || !changes[i].folded.empty())
            continue;
        size_t last = i;
        // A run grows while the next change in the list is one code higher and also folds to
        // nothing, so the codes 300 to 36f in sequence become "300-36f".
        while (last + 1 < changes.size() && changes[last + 1].code == changes[last].code + 1 &&
               !changes[last + 1].decomposes && changes[last + 1].folded.empty())
            last++;
        if (!first)
            json += ' ';
        first = false;
        json += Hex(changes[i].code);
        if (last > i)
            json += '-' + Hex(changes[last].code);
        i = last;
    }
    json += "\"}";
    return json;
}
