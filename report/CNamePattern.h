#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A shell wildcard pattern, matched against a name alone: "*" stands for any run of characters
// (none included), "?" for one character, "[...]" for one character of a set: single
// characters, ranges such as "a-z" and classes such as "[:digit:]", "[!...]" or "[^...]" for one
// character outside it; "\" takes the next character as it is. A "[" without its "]" is itself.
// Characters are UTF-8; a byte that is not part of well-formed UTF-8 is a character of its own,
// so every name can be matched. Case counts, on every platform alike.
class CNamePattern {
public:
    explicit CNamePattern(std::string_view pattern);

    bool Matches(std::string_view name) const;
    const std::string& Text() const { return m_text; }
    // The runs of characters the pattern takes as they are (an escaped one included), between
    // its wildcards and sets, each as its bytes: every name it matches holds each of them. An
    // index may look names up by them, and check those it finds with Matches.
    std::vector<std::string> Literals() const;

private:
    enum Kind { kLiteral, kAnyOne, kAnyRun, kSet };
    struct Token {
        Kind kind;
        uint32_t code;              // kLiteral: the character; kSet: the index of the set
        size_t at = 0, length = 0;  // kLiteral: where its bytes are in the text
    };
    struct Set {
        bool negated = false;
        unsigned classes = 0;  // a bit for each class named in the set
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };

    size_t ParseSet(std::string_view pattern, size_t pos);
    bool TokenMatches(const Token& token, uint32_t code) const;
    bool SetMatches(const Set& set, uint32_t code) const;

    std::string m_text;
    bool m_bPlain = true;  // no wildcard at all: the name must equal the text
    std::vector<Token> m_tokens;
    std::vector<Set> m_sets;
};
