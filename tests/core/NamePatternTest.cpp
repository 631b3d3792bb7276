#include <gtest/gtest.h>

#include "CNamePattern.h"
#include "CUtf8.h"

namespace {

TEST(NamePattern, MatchesLikeTheShell) {
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"node_modules", "node_modules", true},
        {"node_modules", "node_modules2", false},
        {"Node", "node", false},  // case counts
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*", "", true},
        {"*", ".hidden", true},
        {"a*", "a", true},
        {"**x", "abx", true},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
        {"?", "", false},
        {"?", "\xC3\xA9", true},  // é is one character of two bytes
        {"??", "\xC3\xA9", false},
        {"?", "\xFF", true},  // a byte that is not UTF-8 is one character too
        {"a\xFF*", "a\xFF\xFE", true},
        {"a\xFF", "a\xFE", false},
        {"f?", "f1", true},
        {"f?", "f", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[]]", "]", true},
        {"[]a]", "a", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"*.[oa]", "lib.a", true},
        {"*.[oa]", "lib.so", false},
        {"[[:digit:]]*", "7up", true},
        {"[[:digit:]]*", "up7", false},
        {"[[:upper:][:digit:]]", "Q", true},
        {"[[:upper:]]", "q", false},
        {"[[:space:]]*", " lead", true},
        {"[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", true},  // é to ë holds ê
        {"[\xC3\xA9-\xC3\xAB]", "e", false},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"[*]", "*", true},
        {"[", "[", true},  // a "[" without "]" is itself
        {"a[b", "a[b", true},
        {"a[b", "ab", false},
        {"\\", "\\", true},
        {"[]", "[]", true},
        {"100%*", "100% done", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNamePattern(c.pattern).Matches(c.name), c.matches)
            << "'" << c.pattern << "' on '" << c.name << "'";
}

// A long name against many stars ends quickly: only the last star is ever retried.
TEST(NamePattern, ManyStarsOnALongName) {
    const std::string name(5000, 'a');
    EXPECT_FALSE(CNamePattern("*a*a*a*a*a*a*a*a*a*a*b").Matches(name));
    EXPECT_TRUE(CNamePattern("*a*a*a*a*a*a*a*a*a*a").Matches(name));
}

// The literal runs, the parts every matching name must hold, are what the matching itself reads:
// a class's "]" ends no set early, an escaped character is a literal, a "[" without its "]" is
// itself.
TEST(NamePattern, LiteralsAreTheRunsTheMatchingReads) {
    struct {
        const char* pattern;
        std::vector<std::string> literals;
    } cases[] = {
        {"notes.txt", {"notes.txt"}},
        {"*.txt", {".txt"}},
        {"a*b?c", {"a", "b", "c"}},
        {"[[:digit:]]abcdef*", {"abcdef"}},
        {"[[:upper:][:digit:]]xyz", {"xyz"}},
        {"[]]abc", {"abc"}},
        {"[!]]abc", {"abc"}},
        {"[^x]abc[a-]def", {"abc", "def"}},
        {"\\*abc\\?", {"*abc?"}},
        {"ab\\[cd]", {"ab[cd]"}},
        {"abc[", {"abc["}},
        {"abc[a-", {"abc[a-"}},
        {"[[:alpha:]", {"["}},
        {"[]", {"[]"}},
        {"x\\", {"x\\"}},
        {"\xC3\xA9t\xC3\xA9*[\xC3\xA9-\xC3\xAB]\xE2\x80\xA8z",
         {"\xC3\xA9t\xC3\xA9", "\xE2\x80\xA8z"}},
        {"a\xFF*b", {"a\xFF", "b"}},
        {"*?[ab]*", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNamePattern(c.pattern).Literals(), c.literals) << "'" << c.pattern << "'";
}

// Every name a pattern matches holds each of its literals: looked up by them, no name is missed.
TEST(NamePattern, EveryMatchHoldsTheLiterals) {
    const char* patterns[] = {"[[:digit:]]abc*", "[]]abc*",         "[!x]abc*",  "[^x]abc*",
                              "\\[abc*",         "*abc[",           "abc[a-",    "[a-]abc*",
                              "[[:alpha:]abc*",  "[[:foo:]]abc*",   "*\\\\abc*", "?abc\\]*",
                              "[\xC3\xA9]abc*",  "*[[:space:]]abc*"};
    const char* names[] = {"1abc.txt",
                           "]abc",
                           "xabc",
                           "yabc",
                           "[abc",
                           "zzabc[",
                           "abc[a-",
                           "-abc",
                           "[:abc",
                           "\\abc",
                           "-abc]x",
                           "\xC3\xA9"
                           "abc",
                           " abc",
                           "abc",
                           "ab[c",
                           "a]bc"};
    int matched = 0;
    for (const char* pattern : patterns) {
        const CNamePattern glob(pattern);
        for (const char* name : names) {
            if (!glob.Matches(name))
                continue;
            matched++;
            for (const std::string& literal : glob.Literals())
                EXPECT_NE(std::string_view(name).find(literal), std::string_view::npos)
                    << "'" << pattern << "' matches '" << name << "' without '" << literal << "'";
        }
    }
    // The table has matches to check.
    EXPECT_GE(matched, 12);
}

// Each character, or each maximal ill-formed part as one U+FFFD, as Unicode recommends (and as
// Python's "replace" decodes).
TEST(Utf8, DecodesCharactersAndIllFormedParts) {
    struct {
        const char* bytes;
        std::vector<uint32_t> codes;  // 0xFFFD for an ill-formed part
    } cases[] = {
        {"a", {'a'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xE0\x80", {0xFFFD, 0xFFFD}},  // overlong: the lead alone is the ill-formed part
        {"\xE1\x80", {0xFFFD}},          // cut short: one part of two bytes
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
        {"\xF0\x90\x80", {0xFFFD}},
        {"a\xFF"
         "b",
         {'a', 0xFFFD, 'b'}},
    };
    for (const auto& c : cases) {
        const std::string_view text = c.bytes;
        std::vector<uint32_t> codes;
        for (size_t pos = 0; pos < text.size();) {
            uint32_t code;
            size_t length;
            const bool valid = CUtf8::Decode(text, pos, code, length);
            EXPECT_EQ(valid, code != CUtf8::kReplacement) << c.bytes;
            ASSERT_GE(length, 1u);
            codes.push_back(code);
            pos += length;
        }
        EXPECT_EQ(codes, c.codes) << c.bytes;
    }
}

}  // namespace
