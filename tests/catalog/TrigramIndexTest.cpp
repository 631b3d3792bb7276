#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CCatalogSchema.h"
#include "CSqlDatabase.h"
#include "CTrigramIndex.h"

// The names' index against the plain truth: every name that holds a text must be among the
// candidates the index gives for it, whatever the bytes, however the lists are cut in segments.

namespace {

class TrigramIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_database.Open(":memory:", CSqlDatabase::kCreate)) << m_database.LastMessage();
        ASSERT_TRUE(m_database.Execute(CCatalogSchema::kCreate)) << m_database.LastMessage();
    }

    // Indexes names as one volume whose ids start at first.
    void Index(int64_t first, const std::vector<std::string>& names, size_t heldBytes) {
        CTrigramIndex index(m_database, heldBytes);
        ASSERT_TRUE(index.Begin(first));
        for (size_t i = 0; i < names.size(); i++)
            ASSERT_TRUE(index.Add(first + static_cast<int64_t>(i), names[i]));
        ASSERT_TRUE(index.End()) << m_database.LastMessage();
    }

    // The candidates through the counts of all volumes read at once, as a search reads them, or
    // through each volume's own lists' counts, as in a file that keeps no counts of its own.
    std::vector<int64_t> Candidates(int64_t first, const std::string& text, bool survey = true) {
        CTrigramIndex index(m_database);
        std::vector<int64_t> ids;
        std::vector<uint64_t> keys = CTrigramIndex::Keys({text});
        if (survey) {
            EXPECT_TRUE(index.Survey(keys)) << m_database.LastMessage();
        }
        EXPECT_TRUE(index.Candidates(first, keys, ids));
        return ids;
    }

    int64_t CountRows(int64_t volume) {
        CSqlStatement statement;
        EXPECT_TRUE(
            statement.Prepare(m_database, "SELECT count(*) FROM trigram_counts WHERE volume = ?1"));
        EXPECT_TRUE(statement.BindInt(1, volume));
        EXPECT_EQ(statement.Next(), CSqlStatement::kRow);
        return statement.Int(0);
    }

    CSqlDatabase m_database;
};

// Names of many scripts, with bytes that are no UTF-8, some repeated, so that lists are long.
std::vector<std::string> Names() {
    const std::vector<std::string> parts = {"report",
                                            "2011",
                                            "beach",
                                            "\xc3\xa9t\xc3\xa9",
                                            "\xd0\xb3\xd0\xb0\xd0\xbd",
                                            "\xe5\x86\x99\xe7\x9c\x9f",
                                            "\xf0\x9f\x8e\x89",
                                            "draft\xf1or",
                                            "\xe2\x82",
                                            ".txt",
                                            "aaa",
                                            " ",
                                            "item-0042-17",
                                            "\xa9",
                                            "x"};
    std::vector<std::string> names;
    uint64_t state = 12345;
    for (int i = 0; i < 3000; i++) {
        std::string name;
        const int count = 1 + static_cast<int>(state % 4);
        for (int j = 0; j < count; j++) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            name += parts[(state >> 33) % parts.size()];
        }
        names.push_back(name);
    }
    return names;
}

TEST_F(TrigramIndexTest, EveryNameHoldingTheTextIsACandidate) {
    const std::vector<std::string> names = Names();
    // Lists written whole, and cut into many segments.
    for (size_t held : {size_t(64) << 20, size_t(2000)}) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(m_database.Execute("DELETE FROM trigrams; DELETE FROM trigram_counts"));
        Index(1000, names, held);
        const std::vector<std::string> texts = {"rep",
                                                "report2011",
                                                "\xc3\xa9t\xc3\xa9",
                                                "\xd0\xb3\xd0\xb0\xd0\xbd",
                                                "\xe5\x86\x99\xe7\x9c\x9f\xf0\x9f\x8e\x89",
                                                "0042-17",
                                                "aaa",
                                                "t aaa",
                                                "draft",
                                                "or.txt",
                                                "xxx"};
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            const std::vector<int64_t> ids = Candidates(1000, text);
            // The counts summed over the segments choose as each segment's own counts do.
            EXPECT_EQ(ids, Candidates(1000, text, false));
            EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
            size_t holding = 0;
            for (size_t i = 0; i < names.size(); i++) {
                if (names[i].find(text) == std::string::npos)
                    continue;
                holding++;
                EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), 1000 + int64_t(i)))
                    << names[i];
            }
            // The index narrows: names without the text are rarely among the candidates.
            EXPECT_LE(ids.size(), holding * 2 + 10);
        }
    }
}

TEST_F(TrigramIndexTest, VolumesAreKeptApartAndForgotten) {
    Index(1, {"holiday.jpg", "notes.txt"}, 1 << 20);
    Index(3, {"holiday.png"}, 1 << 20);
    for (bool survey : {true, false}) {
        SCOPED_TRACE(survey);
        EXPECT_EQ(Candidates(1, "holiday", survey), (std::vector<int64_t>{1}));
        EXPECT_EQ(Candidates(3, "holiday", survey), (std::vector<int64_t>{3}));
        EXPECT_TRUE(Candidates(3, "notes", survey).empty());
        // A name whose trigrams are split between two volumes is in neither.
        EXPECT_TRUE(Candidates(1, "notes.png", survey).empty());
        EXPECT_TRUE(Candidates(3, "notes.png", survey).empty());
    }
    const int64_t heldBy3 = CountRows(3);
    CTrigramIndex index(m_database);
    ASSERT_TRUE(index.Forget(1));
    EXPECT_EQ(CountRows(1), 0);
    EXPECT_EQ(CountRows(3), heldBy3);
    EXPECT_TRUE(Candidates(1, "holiday").empty());
    EXPECT_EQ(Candidates(3, "holiday"), (std::vector<int64_t>{3}));
}

TEST_F(TrigramIndexTest, TextsTooShortOrNoUtf8GiveNoKeys) {
    EXPECT_TRUE(CTrigramIndex::Keys({"ab", ""}).empty());
    // Such bytes may meet a name's inside one of its characters: the index cannot answer them.
    EXPECT_TRUE(CTrigramIndex::Keys({"\xa9\x61\x62"}).empty());
    EXPECT_EQ(CTrigramIndex::Keys({"\xc3\xa9\x61\x62"}).size(), 1u);
    // Each trigram once, whichever text holds it.
    EXPECT_EQ(CTrigramIndex::Keys({"aaaa", "aaa"}).size(), 1u);
}

TEST_F(TrigramIndexTest, ADamagedListFailsInsteadOfInventingIds) {
    Index(1, {"holiday.jpg"}, 1 << 20);
    ASSERT_TRUE(m_database.Execute("UPDATE trigrams SET ids = x'80'"));
    CTrigramIndex index(m_database);
    std::vector<int64_t> ids;
    std::vector<uint64_t> keys = CTrigramIndex::Keys({"holiday"});
    EXPECT_FALSE(index.Candidates(1, keys, ids));
}

}  // namespace
