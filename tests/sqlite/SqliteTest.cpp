#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DebianVersion.h"

// The SQLite the Windows programs carry: Debian's version, built with what the catalogue relies
// on (FTS5's trigram tokenizer) and without what it must not have (extensions loaded from files,
// strings in double quotes).

namespace {

namespace fs = std::filesystem;

class Database {
public:
    explicit Database(const std::string& name) {
        if (sqlite3_open(name.c_str(), &db_) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << name << ": " << sqlite3_errmsg(db_);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs sql; its error message, or "" when it succeeds.
    std::string Run(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return "";
        std::string error = message ? message : "failed without a message";
        sqlite3_free(message);
        return error;
    }

    // The first column of every row of sql, whose parameter, if any, is bound to parameter.
    std::vector<std::string> Column(const char* sql, const std::string& parameter = "") {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return values;
        }
        sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (step != SQLITE_DONE)
            ADD_FAILURE() << sql << " with " << parameter << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(Sqlite, IsTheVersionOfDebiansPackage) {
    EXPECT_EQ(UpstreamVersion(QUORVEL_SQLITE_DEBIAN_VERSION), sqlite3_libversion());
    EXPECT_STREQ(SQLITE_VERSION, sqlite3_libversion());
    EXPECT_EQ(SQLITE_VERSION_NUMBER, sqlite3_libversion_number());
}

TEST(Sqlite, UpstreamVersionDropsEpochAndRevision) {
    EXPECT_EQ("3.40.1", UpstreamVersion("3.40.1-2+deb12u2"));
    EXPECT_EQ("3.46.1", UpstreamVersion("1:3.46.1-1"));
    EXPECT_EQ("3.40.1", UpstreamVersion("3.40.1"));
}

TEST(Sqlite, IsBuiltAsTheProgramsNeed) {
    EXPECT_EQ(1, sqlite3_threadsafe());
    EXPECT_TRUE(sqlite3_compileoption_used("ENABLE_FTS5"));
    Database db(":memory:");
    // Each statement and the error it must meet ("" when it must run).
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        {"SELECT 'single quotes'", ""},
        {"SELECT \"double quotes\"", "no such column: double quotes"},
        {"CREATE TABLE t(a); CREATE INDEX i ON t(\"a\")", ""},
        {"CREATE INDEX j ON t(\"b\")", "no such column: b"},
        {"SELECT load_extension('fts9')", "no such function: load_extension"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error, db.Run(c.sql)) << c.sql;
    // Off, as in Debian's library, so that both hosts behave alike.
    EXPECT_EQ(std::vector<std::string>{"0"}, db.Column("PRAGMA foreign_keys"));
}

TEST(Sqlite, TrigramIndexFindsSubstringsWhateverTheirCase) {
    Database db(":memory:");
    ASSERT_EQ("", db.Run("CREATE VIRTUAL TABLE names USING fts5(name, tokenize='trigram');"
                         "INSERT INTO names VALUES ('Überweisung 2023.pdf'), ('CAFÉ Menü.txt'),"
                         " ('readme.TXT'), ('Straße'), ('Ωmega.iso');"));
    const struct {
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {"weisung", {"Überweisung 2023.pdf"}},
        {"üBERw", {"Überweisung 2023.pdf"}},
        {"MENÜ", {"CAFÉ Menü.txt"}},
        {"café", {"CAFÉ Menü.txt"}},
        {"ωMEGA", {"Ωmega.iso"}},
        {"txt", {"CAFÉ Menü.txt", "readme.TXT"}},
        {"STRASSE", {}},  // simple case folding only: ß is not "ss"
        {"cafe", {}},     // accents count
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        // In double quotes, the pattern is one FTS5 string whatever its characters.
        EXPECT_EQ(c.found, db.Column("SELECT name FROM names WHERE names MATCH '\"' || ?1 || '\"'"
                                     " ORDER BY name",
                                     c.pattern))
            << c.pattern;
    }
}

TEST(Sqlite, OpensAFileWhoseNameIsNotAscii) {
    const fs::path folder = fs::temp_directory_path() / L"sqlite \u00e9t\u00e9 \u65e5\u672c";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / L"catalogue \u00fc.db";
    {
        Database db(reinterpret_cast<const char*>(file.u8string().c_str()));
        EXPECT_EQ("", db.Run("CREATE TABLE t(a); INSERT INTO t VALUES (1)"));
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_GT(fs::file_size(file), 0u);
    fs::remove_all(folder);
}

}  // namespace
