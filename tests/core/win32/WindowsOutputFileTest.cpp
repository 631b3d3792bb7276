#include <windows.h>

#include <gtest/gtest.h>

#include "CFileSystem.h"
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
    bool blocksPath = false;

protected:
    bool ReplaceKeepingAttributes(const CString& backup) override {
        called = true;
        if (m_error == ERROR_SUCCESS)
            return COutputFile::ReplaceKeepingAttributes(backup);
        if (m_movesOldAway)
            MoveFileExW(Wide(m_path).c_str(), Wide(backup.GetString()).c_str(), 0);
        // Something else takes the name meanwhile, so that the old file cannot go back.
        if (blocksPath)
            CreateDirectoryW(Wide(m_path).c_str(), nullptr);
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
        // A failure is told with the system's reason for it, not that of the clean-up.
        EXPECT_EQ(std::string(file.Failure().GetString()),
                  answer.replaced ? "" : CFileSystem::ErrorText(answer.error).GetString());
        EXPECT_TRUE(file.LeftBehind().IsEmpty());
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

// When the old listing, moved aside by the failed replacing, cannot go back under its name, it
// is not lost in silence: the file says where it is, and the report tells the user.
TEST(OutputFile, OldListingThatCannotGoBackIsNamed) {
    TreeFixture folder;
    const std::string path = folder.Path("listing.txt");
    folder.Text("listing.txt", "old");
    ScriptedReplace file(ERROR_ACCESS_DENIED, true, path);
    file.blocksPath = true;
    ASSERT_TRUE(file.Open(path.c_str(), false));
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(std::string(file.Failure().GetString()),
              CFileSystem::ErrorText(ERROR_ACCESS_DENIED).GetString());
    ASSERT_FALSE(file.LeftBehind().IsEmpty());
    EXPECT_EQ(ReadFile(file.LeftBehind().GetString()), "old");
    EXPECT_EQ(std::string(file.LeftBehind().GetString()).rfind(folder.Path(".listing.txt"), 0), 0u);
}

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
