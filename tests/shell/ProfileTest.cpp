/*
 * Tests of CMainApp's profile reading and writing against registry keys under HKEY_CURRENT_USER.
 * The tests use TestProfile to inspect or plant raw values with any type and byte content. They
 * cover names derived from the executable, numbers stored as REG_DWORD, and texts stored as REG_SZ
 * with their terminator. They also cover malformed stored data, which reads back as the caller's
 * default, and the start-up default output path. The static path helpers are tested last, without
 * a fixture.
 */
#include <gtest/gtest.h>

#include "CMainApp.h"
#include "ShellTestSupport.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    TestProfile profile;
};

TEST_F(ProfileTest, NamesComeFromTheExecutable) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program = path;
    EXPECT_STREQ(theApp.m_pszAppName, "shell_tests");
    // The help path is the executable path with its last four characters replaced by .HLP.
    EXPECT_EQ(std::string(theApp.m_pszHelpFilePath),
              program.substr(0, program.size() - 4) + ".HLP");
    EXPECT_EQ(std::string(theApp.m_strDefaultOutputFile), ProgramDirectory() + "quorvel.txt");
}

TEST_F(ProfileTest, ReadingCreatesTheKeysButNoValue) {
    // Nothing exists before the first read. Reading then creates the keys, returns the defaults
    // and stores no value.
    EXPECT_FALSE(profile.SectionExists(""));
    EXPECT_EQ(theApp.GetProfileInt("settings", "size", 7), 7u);
    EXPECT_EQ(std::string(theApp.GetProfileString("Setup", "name", "default")), "default");
    EXPECT_TRUE(profile.SectionExists("settings"));
    EXPECT_TRUE(profile.SectionExists("Setup"));
    EXPECT_EQ(profile.ValueCount("settings"), 0u);
    EXPECT_EQ(profile.ValueCount("Setup"), 0u);
}

TEST_F(ProfileTest, NumbersAreStoredAsDwordsAndReadBackWhole) {
    // Every value round-trips. For example, -1 is stored as 0xFFFFFFFF, and the unsigned result
    // cast back to int gives -1 again.
    for (int value : {0, 1, 2, -1, 0x7FFFFFFF, INT32_MIN}) {
        theApp.WriteProfileInt("settings", "size", value);
        TestProfile::Value stored = profile.Get("settings", "size");
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(profile.GetDword("settings", "size"), static_cast<DWORD>(value));
        EXPECT_EQ(static_cast<int>(theApp.GetProfileInt("settings", "size", 5)), value);
    }
}

TEST_F(ProfileTest, TextsAreStoredWithTheirTerminator) {
    for (std::string text :
         {"C:\\Data\\out put.txt", "", "relative.txt", "C:\\Отчёты\\日本 😀 e\xCC\x81.txt"}) {
        theApp.WriteProfileString("settings", "filename", text.c_str());
        TestProfile::Value stored = profile.Get("settings", "filename");
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
        // The stored bytes are the text plus one zero, so an empty text is stored as a single zero
        // byte.
        EXPECT_EQ(stored.data, text + '\0');
        EXPECT_EQ(std::string(theApp.GetProfileString("settings", "filename", "default")), text);
    }
}

struct StoredNumber {
    const char* what;
    DWORD type;
    std::string data;
};

// A hand-edited profile may hold anything; what is not a 32-bit REG_DWORD is absent.
TEST_F(ProfileTest, NumbersOfAnotherTypeOrSizeReadAsAbsent) {
    // Only a REG_DWORD of exactly four bytes counts as a number. A wrong type, a wrong size or no
    // data gives the default 9.
    const StoredNumber cases[] = {
        {"text", REG_SZ, std::string("1\0", 2)},
        {"binary", REG_BINARY, std::string("\1\0\0\0", 4)},
        {"quad word", REG_QWORD, std::string("\1\0\0\0\0\0\0\0", 8)},
        {"short dword", REG_DWORD, std::string("\1\0", 2)},
        {"long dword", REG_DWORD, std::string("\1\0\0\0\0\0", 6)},
        {"empty dword", REG_DWORD, std::string()},
    };
    for (const StoredNumber& c : cases) {
        profile.Put("settings", "size", c.type, c.data);
        EXPECT_EQ(theApp.GetProfileInt("settings", "size", 9), 9u) << c.what;
    }
}

struct StoredText {
    const char* what;
    DWORD type;
    std::string data;
    const char* expected;
};

TEST_F(ProfileTest, TextsOfAnotherTypeUnterminatedOrOverlongReadAsAbsent) {
    // Wrong types, data with no terminator, no data at all and an over-long text read as the
    // default. Otherwise the text ends at its first zero, so a lone terminator gives an empty
    // text.
    const StoredText cases[] = {
        {"dword", REG_DWORD, std::string("abc\0", 4), "default"},
        {"binary", REG_BINARY, std::string("abc\0", 4), "default"},
        {"expandable", REG_EXPAND_SZ, std::string("abc\0", 4), "default"},
        {"unterminated", REG_SZ, std::string("abc"), "default"},
        {"over-long", REG_SZ, std::string(40000, 'x') + '\0', "default"},
        {"no data", REG_SZ, std::string(), "default"},
        {"terminator only", REG_SZ, std::string("\0", 1), ""},
        {"zero inside", REG_SZ, std::string("ab\0cd\0", 6), "ab"},
        {"two terminators", REG_SZ, std::string("ab\0\0", 4), "ab"},
    };
    for (const StoredText& c : cases) {
        profile.Put("settings", "filename", c.type, c.data);
        EXPECT_EQ(std::string(theApp.GetProfileString("settings", "filename", "default")),
                  c.expected)
            << c.what;
    }
}

// The earlier version stored its texts through the ANSI code page; they read as the same text.
TEST_F(ProfileTest, TextStoredThroughTheAnsiCodePageReadsTheSame) {
    const std::wstring text = L"C:\\caf\x00E9\\\x00C4rger.txt";
    BOOL lost = FALSE;
    std::string ansi(64, '\0');
    // The size returned counts the terminator, so the value is planted with a trailing zero as
    // REG_SZ requires.
    ansi.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                                        -1, ansi.data(), 64, nullptr, &lost)));
    // lost is set when a character has no exact form in the ANSI code page, and then the test
    // cannot plant the text.
    if (lost)
        GTEST_SKIP() << "code page " << GetACP() << " has no accents";
    HKEY key = nullptr;
    // This read creates the settings key so that RegOpenKeyExA below can open it.
    theApp.GetProfileString("settings", "filename", "");
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, TestProfile::KeyPath("settings").c_str(), 0,
                            KEY_WRITE, &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, "filename", 0, REG_SZ, reinterpret_cast<const BYTE*>(ansi.data()),
                   static_cast<DWORD>(ansi.size()));
    RegCloseKey(key);
    EXPECT_EQ(std::string(theApp.GetProfileString("settings", "filename", "default")),
              "C:\\caf\xC3\xA9\\\xC3\x84rger.txt");
}

TEST_F(ProfileTest, LongestTextIsStillRead) {
    // 32767 characters plus the terminator must still fit through GetProfileString.
    std::string text(32767, 'y');
    theApp.WriteProfileString("settings", "filename", text.c_str());
    EXPECT_EQ(std::string(theApp.GetProfileString("settings", "filename", "default")), text);
}

struct StartCase {
    const char* helpFile;
    const char* defaultOutput;
};

// The start-up default is quorvel.txt beside the executable, whose help file path names it.
TEST_F(ProfileTest, StartUpDefaultLiesBesideTheExecutable) {
    const StartCase cases[] = {
        {"C:\\Program Files\\Quorvel\\Quorvel.HLP", "C:\\Program Files\\Quorvel\\quorvel.txt"},
        {"C:\\Quorvel.HLP", "C:\\quorvel.txt"},
        {"\\\\server\\share\\Q.HLP", "\\\\server\\share\\quorvel.txt"},
    };
    // The real help path is saved and restored, followed by InitProfile, so that later tests see
    // the real default again.
    const char* helpFile = theApp.m_pszHelpFilePath;
    for (const StartCase& c : cases) {
        theApp.m_pszHelpFilePath = c.helpFile;
        // InitProfile rebuilds the default from the help path's directory up to its last
        // backslash. A UNC share works the same as a drive.
        theApp.InitProfile();
        EXPECT_EQ(std::string(theApp.m_strDefaultOutputFile), c.defaultOutput);
    }
    theApp.m_pszHelpFilePath = helpFile;
    theApp.InitProfile();
}

struct PathCase {
    const char* path;
    const char* directory;
    const char* tail;
};

TEST(PathTest, PathSplitsAtItsLastBackslash) {
    // The directory keeps the last backslash and the tail starts with it. A path with no
    // backslash, the empty path included, gives two empty results, and a trailing backslash gives
    // the tail "\".
    const PathCase cases[] = {
        {"C:\\Program Files\\Quorvel\\Quorvel.HLP", "C:\\Program Files\\Quorvel\\",
         "\\Quorvel.HLP"},
        {"C:\\Quorvel.HLP", "C:\\", "\\Quorvel.HLP"},
        {"C:\\Data\\", "C:\\Data\\", "\\"},
        {"quorvel.txt", "", ""},
        {"", "", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(std::string(CMainApp::GetPathDirectory(c.path)), c.directory) << c.path;
        EXPECT_EQ(std::string(CMainApp::GetPathFileTail(c.path)), c.tail) << c.path;
    }
}

}  // namespace
