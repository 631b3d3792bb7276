/*
 * Tests ToUtf16 and FromUtf16 against fixed byte and unit tables. It also checks that they agree
 * with the system conversion that Wide uses, and that ToSystemPath switches to the "\\?\" form
 * exactly at MAX_PATH.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "WideText.h"
#include "win32/SystemPath.h"
#include "win32/Utf16.h"

namespace {

struct Conversion {
    const char* what;
    std::string utf8;
    std::wstring utf16;
};

// Well-formed text both ways, and the units Windows names may hold that are not well-formed
// UTF-16: a lone surrogate has a three-byte form and comes back as itself.
TEST(TextConversion, EveryNameComesBackAsItWas) {
    const Conversion cases[] = {
        {"ASCII", "C:\\Data\\a b.txt", L"C:\\Data\\a b.txt"},
        {"empty", "", L""},
        {"two bytes", "caf\xC3\xA9", L"caf\x00E9"},
        {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", L"\x65E5\x672C"},
        {"four bytes", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
        {"last of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         L"\x007F\x07FF\xFFFF\xDBFF\xDFFF"},
        {"lone high surrogate", "a\xED\xA0\xBD-", L"a\xD83D-"},
        {"lone low surrogate at the end", "a\xED\xB8\x80", L"a\xDE00"},
        {"low before high", "\xED\xB8\x80\xED\xA0\xBD", L"\xDE00\xD83D"},
    };
    for (const Conversion& c : cases) {
        // Both directions are checked for each case, so a loss in either direction shows up.
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(std::string(FromUtf16(c.utf16).View()), c.utf8) << c.what;
    }
}

TEST(TextConversion, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const Conversion cases[] = {
        {"stray continuation", "a\x80-", L"a\xFFFD-"},
        {"cut short at the end", "a\xE6\x97", L"a\xFFFD\xFFFD"},
        {"cut short by ASCII", "\xE6-", L"\xFFFD-"},
        {"overlong slash", "\xC0\xAF", L"\xFFFD\xFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"code page 1252", "caf\xE9", L"caf\xFFFD"},
    };
    // Each rejected byte becomes its own U+FFFD, as the three-byte overlong case shows. Only this
    // direction is checked, because the original bytes cannot come back.
    for (const Conversion& c : cases) EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.what;
}

// The conversion agrees with the system's own wherever the text is well-formed.
TEST(TextConversion, AgreesWithTheSystem) {
    const std::string text = "日本語 Ωμέγα Привет مرحبا שלום 😀 café e\xCC\x81toile";
    EXPECT_EQ(ToUtf16(text), Wide(text));
    EXPECT_EQ(std::string(FromUtf16(Wide(text)).View()), text);
}

struct PathCase {
    const char* what;
    std::string path;
    std::wstring expected;
};

// Short paths go as they are; from the limit on, the long form, absolute and normalised.
TEST(SystemPath, LongFormFromThePathLimitOn) {
    // With MAX_PATH at 260, "C:\" plus 256 a's is 259 characters and stays as it is; one more a
    // makes 260 and needs the long form.
    const std::string longest(MAX_PATH - 1 - 3, 'a');
    const std::string past(MAX_PATH - 3, 'a');
    const std::wstring widePast(past.begin(), past.end());
    // For a share, the leading two backslashes are replaced by "\\?\UNC\". "." and ".." are
    // resolved and "/" becomes a backslash, while a trailing backslash is kept.
    const PathCase cases[] = {
        {"short", "C:\\Data\\日本\\", L"C:\\Data\\\x65E5\x672C\\"},
        {"short and relative", "a\\..\\b.txt", L"a\\..\\b.txt"},
        {"longest short", "C:\\" + longest, L"C:\\" + std::wstring(longest.begin(), longest.end())},
        {"drive", "C:\\" + past, L"\\\\?\\C:\\" + widePast},
        {"share", "\\\\server\\share\\" + past, L"\\\\?\\UNC\\server\\share\\" + widePast},
        {"dots and slashes", "C:\\x\\..\\./" + past + "\\", L"\\\\?\\C:\\" + widePast + L"\\"},
        {"already long", "\\\\?\\C:\\" + past, L"\\\\?\\C:\\" + widePast},
    };
    for (const PathCase& c : cases) EXPECT_EQ(ToSystemPath(c.path.c_str()), c.expected) << c.what;
}

TEST(SystemPath, LongRelativePathIsMadeAbsolute) {
    wchar_t current[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring base = current;
    // A drive root already ends in a backslash, so one is added only when it is missing.
    if (base.back() != L'\\')
        base += L'\\';
    // The path is 4 + 260 = 264 characters, past the limit, so the current folder is put in front
    // of it.
    const std::string relative = "sub\\" + std::string(MAX_PATH, 'r');
    EXPECT_EQ(ToSystemPath(relative.c_str()),
              L"\\\\?\\" + base + std::wstring(relative.begin(), relative.end()));
}

}  // namespace
