/*
 * Tests CTextFold, which brings names and patterns to one comparable form. The tests run a shared
 * table of finds, check exact folded forms in several scripts, check that bytes which are not
 * UTF-8 pass through, check that folding a second time changes nothing, and check the version
 * text. Finds folds both sides with the same fold before comparing, so a row's accents setting
 * governs its name and its pattern alike.
 */
#include <gtest/gtest.h>

#include <string>

#include "CNamePattern.h"
#include "CTextFold.h"
#include "FoldingCases.h"

namespace {

bool Finds(const FoldingCase& row) {
    CTextFold fold(row.matchAccents ? CTextFold::kMatchAccents : CTextFold::kIgnoreAccents);
    const std::string name = fold.Fold(row.name), pattern = fold.Fold(row.pattern);
    // Any of "*", "?" or "[" makes the folded pattern a CNamePattern match against the name.
    // Otherwise the pattern only has to appear somewhere in the name.
    if (pattern.find_first_of("*?[") != std::string::npos)
        return CNamePattern(pattern).Matches(name);
    return name.find(pattern) != std::string::npos;
}

}  // namespace

TEST(TextFoldTest, EveryRowOfTheTableOfScriptsFindsAsItSays) {
    const std::vector<FoldingCase> cases = FoldingCases();
    // An empty or cut table would otherwise pass with nothing checked.
    ASSERT_GE(cases.size(), 40u);
    for (const FoldingCase& row : cases) {
        // The message names the pattern, the name and the accents mode, since a bare true or false
        // would not say which row failed.
        EXPECT_EQ(Finds(row), row.found) << "'" << row.pattern << "' in '" << row.name << "'"
                                         << (row.matchAccents ? " with accents counted" : "");
    }
}

TEST(TextFoldTest, FoldsToTheFormsUnicodeGives) {
    struct Case {
        const char* text;
        CTextFold::Accents accents;
        const char* folded;
    } cases[] = {
        {"Straße", CTextFold::kMatchAccents, "strasse"},
        {"ΌΣΟΣ ς", CTextFold::kMatchAccents, "όσοσ σ"},
        {"İstanbul", CTextFold::kMatchAccents, "istanbul"},
        {"İstanbul", CTextFold::kIgnoreAccents, "istanbul"},
        {"e\xCC\x81"
         "cole",
         CTextFold::kMatchAccents,
         "\xC3\xA9"
         "cole"},  // composed
        {"\xC3\x89"
         "COLE",
         CTextFold::kIgnoreAccents, "ecole"},
        {"Ảnh", CTextFold::kIgnoreAccents, "anh"},
        {"Ảnh", CTextFold::kMatchAccents, "ảnh"},
        // The vowel signs of Devanagari are letters' parts, kept; the virama is a mark.
        {"हिन्दी", CTextFold::kIgnoreAccents, "हिनदी"},
        // Hangul stays composed, so that one syllable never matches the head of another.
        {"한국어", CTextFold::kIgnoreAccents, "한국어"},
        {"ASCII Only-1.TXT", CTextFold::kIgnoreAccents, "ascii only-1.txt"},
        {"", CTextFold::kIgnoreAccents, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fold of its own accents setting. The same text can fold differently
        // under the two settings.
        CTextFold fold(c.accents);
        EXPECT_EQ(fold.Fold(c.text), c.folded) << c.text;
    }
}

TEST(TextFoldTest, BytesThatAreNotUtf8StayAsTheyAreBetweenFoldedRuns) {
    // Default construction. The invalid bytes are copied unchanged while the valid runs beside
    // them are still folded, as the trailing "X" becomes "x".
    CTextFold fold;
    // A lone continuation byte, a truncated sequence, an overlong "/", a surrogate, 0xFF.
    EXPECT_EQ(fold.Fold("\xC3\x89T\xC3\x89\x80X"), "ete\x80x");
    EXPECT_EQ(fold.Fold("A\xE2\x82"), "a\xE2\x82");
    EXPECT_EQ(fold.Fold("\xC0\xAF"
                        "B"),
              "\xC0\xAF"
              "b");
    EXPECT_EQ(fold.Fold("\xED\xA0\x80\xC3\x84"),
              "\xED\xA0\x80"
              "a");
    EXPECT_EQ(fold.Fold("\xFF\xC3\x84\xFF"),
              "\xFF"
              "a\xFF");
    // A mark after a byte that is not UTF-8 has nothing to join: it is folded alone.
    CTextFold keeping(CTextFold::kMatchAccents);
    // With accents kept, the mark after the invalid byte stays exactly as it was.
    EXPECT_EQ(keeping.Fold("\xFF\xCC\x81"), "\xFF\xCC\x81");
}

TEST(TextFoldTest, AFoldedTextFoldsToItself) {
    for (const std::string& name : FoldingNames()) {
        for (CTextFold::Accents accents : {CTextFold::kIgnoreAccents, CTextFold::kMatchAccents}) {
            CTextFold fold(accents);
            const std::string once = fold.Fold(name);
            // Folding its own result must give the same text back, for every name and both accent
            // settings.
            EXPECT_EQ(fold.Fold(once), once) << name;
        }
    }
}

TEST(TextFoldTest, TheVersionNamesTheLibraryAndOurRule) {
    const std::string version = CTextFold::Version();
    // rfind with position 0 tests for a prefix only.
    EXPECT_EQ(version.rfind("utf8proc 2.", 0), 0u) << version;
    EXPECT_NE(version.find("Unicode 1"), std::string::npos) << version;
    EXPECT_NE(version.find("fold 1"), std::string::npos) << version;
}
