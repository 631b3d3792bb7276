#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CCatalog.h"
#include "CCatalogListing.h"
#include "CSystemHost.h"

// The listing of a volume of the catalogue as the Windows program asks for it: through an open
// catalogue and the host's own replace question, for a volume listed on Windows (its separator
// "\\" whatever the machine showing it), for a folder inside it and for the folder of a result.

namespace {

class RecordingHost : public CSystemHost {
public:
    CTime Now() override { return CTime(1); }  // never the listing's time: the add's is
    void ShowError(const CString& text) override { errors.push_back(text.GetString()); }
    void CannotRead(const CString& path, const CString& reason) override {
        unreadable.push_back(std::string(path.GetString()) + ": " + reason.GetString());
    }
    bool AskYesNo(const CString& text) override {
        questions.push_back(text.GetString());
        // Always yes, so a listing over an existing file goes ahead and the question is only
        // recorded.
        return true;
    }

    std::vector<std::string> errors, unreadable, questions;
};

class Collect : public CCatalogResults {
public:
    void Found(const CCatalogResult& result) override { results.push_back(result); }
    std::vector<CCatalogResult> results;
};

// A folder is marked entered and has no size, while a file carries its size; every entry gets the
// same modification time.
CListedEntry Entry(const char* name, bool directory, uint64_t size = 0) {
    CListedEntry entry;
    entry.name = name;
    entry.isDirectory = directory;
    entry.entered = directory;
    entry.hasSize = !directory;
    entry.size = size;
    entry.hasTime = true;
    entry.modified = CTime(1312200000);  // 2011-08-01 12:00 UTC
    return entry;
}

class CatalogListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run's random seed and the test's name keep each test's folder apart, and remove_all
        // clears anything left from a run that did not tear down.
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvel-catalog-listing-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ASSERT_TRUE(m_catalog.Open(Path("catalog.db"), CCatalog::kWrite)) << m_catalog.Problem();
        CCatalogVolume volume;
        volume.name = "disc";
        volume.root = "D:\\";
        volume.listed = CTime(1315832722);  // 2011-09-12 13:05:22 UTC
        ASSERT_TRUE(m_catalog.Begin(volume, CCatalog::kGivenName)) << m_catalog.Problem();
        CListingEvents& events = m_catalog.Events();
        // Each EnterDirectory opens the folder whose entries follow, the first being the root,
        // which gives D:\readme.txt, D:\Photos\beach.jpg and D:\Photos\Old\summer.jpg.
        events.EnterDirectory();
        events.Entry(Entry("readme.txt", false, 10));
        events.Entry(Entry("Photos", true));
        events.EnterDirectory();
        events.Entry(Entry("beach.jpg", false, 5000));
        events.Entry(Entry("Old", true));
        events.EnterDirectory();
        events.Entry(Entry("summer.jpg", false, 7));
        // Three leaves close Old, Photos and the root, matching the three enters above.
        events.LeaveDirectory(true);
        events.LeaveDirectory(true);
        events.LeaveDirectory(true);
        CCatalogChanges changes;
        ASSERT_TRUE(m_catalog.Commit(changes)) << m_catalog.Problem();
    }

    void TearDown() override {
        m_catalog.Close();
        std::filesystem::remove_all(m_dir);
    }

    CString Path(const std::string& name) const { return CString((m_dir / name).string()); }

    std::string Read(const std::string& name) const {
        std::ifstream in(m_dir / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sizes are on, so file lines carry their sizes.
    ReportOptions Options() const {
        ReportOptions options;
        options.sizes = true;
        return options;
    }

    std::filesystem::path m_dir;
    CCatalog m_catalog;
    RecordingHost m_host;
};

TEST_F(CatalogListingTest, AFolderInsideAVolumeListedOnWindows) {
    CCatalogListing listing(m_catalog, m_host);
    // The folder is named with '/', yet the listing must show it with the volume's '\\' under D:\.
    ASSERT_TRUE(listing.Write("disc", "Photos/Old", Options(), Path("out.txt")))
        << listing.Problem();
    const std::string text = Read("out.txt");
    // The time of the add, as the machine's zone shows it.
    char added[32] = {};
    // Now gives CTime(1), so finding this text shows the heading takes the catalogue's listed
    // time, not the host's clock.
    ASSERT_GT(CTime(1315832722).FormatDateTime(added), 0u);
    EXPECT_NE(text.find(added), std::string::npos) << text;
    EXPECT_NE(text.find("D:\\Photos\\Old\\"), std::string::npos) << text;
    EXPECT_NE(text.find("summer.jpg"), std::string::npos) << text;
    // beach.jpg lies in Photos, above the folder asked for, so only Old's content may appear.
    EXPECT_EQ(text.find("beach.jpg"), std::string::npos) << text;
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_TRUE(m_host.unreadable.empty());
}

TEST_F(CatalogListingTest, TheFolderOfAResultAfterTheReplaceQuestion) {
    { std::ofstream(m_dir / "out.txt") << "old"; }
    Collect found;
    CCatalogQuery query;
    query.pattern = "beach";
    ASSERT_TRUE(m_catalog.Find(query, found)) << m_catalog.Problem();
    ASSERT_EQ(found.results.size(), 1u);
    CCatalogListing listing(m_catalog, m_host);
    // The result is beach.jpg, so its folder Photos is listed with Old's summer.jpg beneath it,
    // and the root's readme.txt stays out.
    ASSERT_TRUE(listing.WriteFolderOf(found.results[0], Options(), Path("out.txt")))
        << listing.Problem();
    ASSERT_EQ(m_host.questions.size(), 1u);
    EXPECT_NE(m_host.questions[0].find("out.txt exists. Do you want to replace it?"),
              std::string::npos);
    const std::string text = Read("out.txt");
    // No "old" left shows the file was replaced, not appended to.
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    EXPECT_NE(text.find("D:\\Photos\\"), std::string::npos) << text;
    EXPECT_NE(text.find("beach.jpg"), std::string::npos) << text;
    EXPECT_NE(text.find("summer.jpg"), std::string::npos) << text;
    EXPECT_EQ(text.find("readme.txt"), std::string::npos) << text;
}

TEST_F(CatalogListingTest, WhatTheCatalogueDoesNotHoldIsRefusedUntouched) {
    struct Case {
        const char* volume;
        const char* folder;
        std::string problem;
    };
    // An unknown volume, a missing folder and a file named as a folder; only the first message
    // names the catalogue's path.
    const std::vector<Case> cases = {
        {"nodisc", "", "no volume named nodisc in " + std::string(Path("catalog.db").View())},
        {"disc", "Photos/None", "no folder Photos/None in the volume disc"},
        {"disc", "readme.txt", "no folder readme.txt in the volume disc"},
    };
    for (const Case& c : cases) {
        // A fresh listing each time, so a Problem from an earlier case cannot pass for this one.
        CCatalogListing listing(m_catalog, m_host);
        EXPECT_FALSE(listing.Write(c.volume, c.folder, Options(), Path("out.txt")));
        EXPECT_EQ(std::string(listing.Problem().View()), c.problem);
        // Each refusal comes before the output is opened, so out.txt is never made.
        EXPECT_FALSE(std::filesystem::exists(m_dir / "out.txt"));
    }
    // Failures reach only Problem, not the host's errors, and with no file present nothing is
    // asked.
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_TRUE(m_host.questions.empty());
}

}  // namespace
