/*
 * Compiles a wildcard pattern once into tokens (literals, "?", "*" and sets kept in m_sets by
 * index) and matches names with one backtracking point: the place after the last "*". Pattern and
 * name are both read through CharAt, so a stray byte in one matches the same stray byte in the
 * other. A pattern without any wildcard, set or escape keeps m_bPlain and is compared byte for
 * byte.
 */
#include "CNamePattern.h"

#include "CUtf8.h"

namespace {

// A byte outside well-formed UTF-8 gets a code of its own, above every real character.
const uint32_t kRawByte = 0x110000;

// The character at text[pos] for matching, and its length: an ill-formed byte is one character.
uint32_t CharAt(std::string_view text, size_t pos, size_t& length) {
    // Example: a lone 0xFF byte becomes kRawByte + 255, which no decoded character can equal.
    uint32_t code;
    if (CUtf8::Decode(text, pos, code, length))
        return code;
    length = 1;
    return kRawByte + static_cast<unsigned char>(text[pos]);
}

// The order is the bit index in Set::classes and must match kClassNames.
enum Class {
    kAlnum,
    kAlpha,
    kBlank,
    kCntrl,
    kDigit,
    kGraph,
    kLower,
    kPrint,
    kPunct,
    kSpace,
    kUpper,
    kXdigit,
    kClassCount
};
const std::string_view kClassNames[kClassCount] = {"alnum", "alpha", "blank", "cntrl",
                                                   "digit", "graph", "lower", "print",
                                                   "punct", "space", "upper", "xdigit"};

// The classes hold ASCII characters only, as in the C locale.
bool InClass(int which, uint32_t c) {
    // Only ASCII codes fall in any class; a code above 0x7F, a raw byte included, is in none.
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > 0x20 && c < 0x7F;
    switch (which) {
        case kAlnum:
            return upper || lower || digit;
        case kAlpha:
            return upper || lower;
        case kBlank:
            return c == ' ' || c == '\t';
        case kCntrl:
            return c < 0x20 || c == 0x7F;
        case kDigit:
            return digit;
        case kGraph:
            return graph;
        case kLower:
            return lower;
        case kPrint:
            return graph || c == ' ';
        case kPunct:
            return graph && !upper && !lower && !digit;
        case kSpace:
            return c == ' ' || (c >= '\t' && c <= '\r');
        case kUpper:
            return upper;
        case kXdigit:
            return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return false;
}

}  // namespace

CNamePattern::CNamePattern(std::string_view pattern) : m_text(pattern) {
    size_t length;
    for (size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        if (c == '*') {
            m_bPlain = false;
            // "**" is the same as "*".
            if (m_tokens.empty() || m_tokens.back().kind != kAnyRun)
                m_tokens.push_back({kAnyRun, 0});
            pos++;
        } else if (c == '?') {
            m_bPlain = false;
            m_tokens.push_back({kAnyOne, 0});
            pos++;
        } else if (c == '[' && (length = ParseSet(pattern, pos)) != 0) {
            m_bPlain = false;
            // ParseSet has just pushed the set, so its index is the last one.
            m_tokens.push_back({kSet, static_cast<uint32_t>(m_sets.size() - 1)});
            pos += length;
        } else {
            // A trailing "\" has nothing to escape and stays a literal "\" that keeps the pattern
            // plain; otherwise the backslash is skipped and the next character is literal, so
            // "a\*" gives the literals 'a' and '*' and matches only "a*".
            if (c == '\\' && pos + 1 < pattern.size()) {
                m_bPlain = false;
                pos++;
            }
            const uint32_t code = CharAt(pattern, pos, length);
            // at and length locate the character's bytes in m_text, without an escaping backslash,
            // for Literals.
            m_tokens.push_back({kLiteral, code, pos, length});
            pos += length;
        }
    }
}

// Consecutive literal tokens form one run and any other token ends it: "ab*c?d" gives "ab", "c"
// and "d", and "*" alone gives none.
std::vector<std::string> CNamePattern::Literals() const {
    std::vector<std::string> literals;
    bool inRun = false;
    for (const Token& token : m_tokens) {
        if (token.kind != kLiteral) {
            inRun = false;
            continue;
        }
        if (!inRun)
            literals.emplace_back();
        literals.back().append(m_text, token.at, token.length);
        inRun = true;
    }
    return literals;
}

// Reads the set that begins with the "[" at pos, adds it to m_sets and returns its length;
// 0 when the "]" that would end it is missing.
size_t CNamePattern::ParseSet(std::string_view pattern, size_t pos) {
    Set set;
    size_t at = pos + 1, length;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        set.negated = true;
        at++;
    }
    // A "]" right at the start belongs to the set.
    for (bool first = true;; first = false) {
        if (at >= pattern.size())
            return 0;
        if (pattern[at] == ']' && !first)
            break;
        // An unknown class name adds no bit but is still consumed, so "[[:foo:]]" holds nothing;
        // without a closing ":]" the "[" is an ordinary member.
        if (pattern.substr(at, 2) == "[:") {
            const size_t end = pattern.find(":]", at + 2);
            if (end != std::string_view::npos) {
                const std::string_view name = pattern.substr(at + 2, end - at - 2);
                for (int which = 0; which < kClassCount; which++)
                    if (kClassNames[which] == name)
                        set.classes |= 1u << which;
                at = end + 2;
                continue;
            }
        }
        if (pattern[at] == '\\' && at + 1 < pattern.size())
            at++;
        const uint32_t low = CharAt(pattern, at, length);
        at += length;
        uint32_t high = low;
        // A "-" before "]" is a member, not a range: "[a-]" holds 'a' and '-'. A reversed range
        // such as "z-a" holds nothing, since no code lies between.
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            at++;
            if (pattern[at] == '\\' && at + 1 < pattern.size())
                at++;
            high = CharAt(pattern, at, length);
            at += length;
        }
        set.ranges.emplace_back(low, high);
    }
    m_sets.push_back(std::move(set));
    return at + 1 - pos;
}

// Each "*" may take any number of characters; when the rest does not fit, the last "*" takes one
// character more and the rest is tried again. Only the last "*" ever needs to be retried.
bool CNamePattern::Matches(std::string_view name) const {
    if (m_bPlain)
        return name == m_text;
    size_t token = 0, pos = 0;
    size_t retryToken = SIZE_MAX, retryPos = 0;
    for (;;) {
        if (token < m_tokens.size()) {
            const Token& t = m_tokens[token];
            if (t.kind == kAnyRun) {
                // The "*" first takes nothing; retryToken and retryPos remember where to resume if
                // what follows fails.
                retryToken = ++token;
                retryPos = pos;
                continue;
            }
            size_t length;
            if (pos < name.size() && TokenMatches(t, CharAt(name, pos, length))) {
                token++;
                pos += length;
                continue;
            }
        } else if (pos == name.size()) {
            return true;
        }
        // No "*" to widen, or it already takes the rest of the name: the name does not match.
        if (retryToken == SIZE_MAX || retryPos >= name.size())
            return false;
        size_t length;
        // The "*" grows by one whole character, never splitting a multibyte one. Example: "*.txt"
        // on "a.txt" fails at 'a', retries from position 1 and matches.
        CharAt(name, retryPos, length);
        retryPos += length;
        token = retryToken;
        pos = retryPos;
    }
}

bool CNamePattern::TokenMatches(const Token& token, uint32_t code) const {
    switch (token.kind) {
        case kLiteral:
            return code == token.code;
        case kAnyOne:
            return true;
        case kSet:
            return SetMatches(m_sets[token.code], code);
        case kAnyRun:
            break;
    }
    return false;
}

bool CNamePattern::SetMatches(const Set& set, uint32_t code) const {
    bool found = false;
    for (const auto& [low, high] : set.ranges) found = found || (code >= low && code <= high);
    for (int which = 0; which < kClassCount && !found; which++)
        found = (set.classes >> which & 1) && InClass(which, code);
    // Comparing with negated flips the result for "[!...]" and "[^...]" sets.
    return found != set.negated;
}
