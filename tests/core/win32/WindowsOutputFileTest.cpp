#include <windows.h>

#include <gtest/gtest.h>

#include "COutputFile.h"
#include "TreeFixture.h"
#include "WideText.h"

// A replaced listing keeps the old file's attributes: through ReplaceFileW where the volume has
// it, and through the plain rename where it has not; and whatever ReplaceFileW leaves behind
// when it fails, the old file is as it was.

namespace {

DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str());
}

// ReplaceFileW answering as a volume would: with the real call, or failing with error after
// it has, or has not, moved the old file to the backup name.
class ScriptedReplace : public COutputFile {
public:
    ScriptedReplace(DWORD error, bool movesOldAway, const std::string& path)
        : m_error(error), m_movesOldAway(movesOldAway), m_path(path) {}

    bool called = false;

protected:
    bool ReplaceKeepingAttributes(const CString& backup) override {
        called = true;
        if (m_error == ERROR_SUCCESS)
            return COutputFile::ReplaceKeepingAttributes(backup);
        if (m_movesOldAway)
            MoveFileExW(Wide(m_path).c_str(), Wide(backup.GetString()).c_str(), 0);
        SetLastError(m_error);
        return false;
    }

private:
    DWORD m_error;
    bool m_movesOldAway;
    std::string m_path;
};

struct Answer {
    const char* name;
    DWORD error;
    bool movesOldAway;
    bool replaced;  // whether the new listing ends up in the old file's place
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.name;
}

class HiddenListing : public ::testing::TestWithParam<Answer> {};

// A hidden listing stays hidden once replaced; where the replacing fails, the old one is there
// as it was, and nothing else is left beside it.
TEST_P(HiddenListing, StaysHiddenAndWholeWhateverTheVolumeAnswers) {
    const Answer answer = GetParam();
    TreeFixture folder;
    const std::string path = folder.Path("listing.txt");
    folder.Text("listing.txt", "old");
    ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    {
        ScriptedReplace file(answer.error, answer.movesOldAway, path);
        ASSERT_TRUE(file.Open(path.c_str(), false));
        ASSERT_TRUE(file.IsReplacing());
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_EQ(file.Commit(), answer.replaced);
        EXPECT_TRUE(file.called);
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"listing.txt"});
    EXPECT_EQ(ReadFile(path), answer.replaced ? "new" : "old");
    const DWORD attributes = AttributesOf(path);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, HiddenListing,
    ::testing::Values(Answer{"Replaced", ERROR_SUCCESS, false, true},
                      Answer{"NotSupported", ERROR_NOT_SUPPORTED, false, true},
                      Answer{"InvalidFunction", ERROR_INVALID_FUNCTION, false, true},
                      Answer{"ReplacementNotMoved", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, true},
                      Answer{"OldMovedReplacementNot", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true,
                             true},
                      Answer{"Refused", ERROR_ACCESS_DENIED, false, false},
                      Answer{"RefusedAfterOldMoved", ERROR_ACCESS_DENIED, true, false},
                      Answer{"OldNotRemoved", ERROR_UNABLE_TO_REMOVE_REPLACED, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is not hidden does not become so.
TEST(OutputFile, PlainListingStaysPlain) {
    TreeFixture folder;
    const std::string path = folder.Path("listing.txt");
    folder.Text("listing.txt", "old");
    COutputFile file;
    ASSERT_TRUE(file.Open(path.c_str(), false));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_FALSE(AttributesOf(path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

}  // namespace
