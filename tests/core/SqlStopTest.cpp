#include <gtest/gtest.h>

#include "CSqlDatabase.h"
#include "TreeFixture.h"

namespace {

// Counts to the end of time, unless stopped: one statement, no row before its end.
const char kEndless[] =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";

class SqlStopTest : public ::testing::Test {
protected:
    TreeFixture tree;
    std::string path = tree.Root() + "stop.db";
};

// The stop is asked while one statement works, not only between its rows: a statement that
// would never end ends once it says so, interrupted; taken away, it is asked no more.
TEST_F(SqlStopTest, AStatementThatWouldNeverEndEndsOnceItsStopSaysSo) {
    CSqlDatabase database;
    ASSERT_TRUE(database.Open(path.c_str(), CSqlDatabase::kCreate));
    int asked = 0;
    database.SetStop([&asked] { return ++asked == 50; });
    CSqlStatement statement;
    ASSERT_TRUE(statement.Prepare(database, kEndless));
    EXPECT_EQ(statement.Next(), CSqlStatement::kError);
    EXPECT_EQ(database.LastFault(), CSqlDatabase::kInterrupted);
    EXPECT_EQ(asked, 50);

    database.SetStop(nullptr);
    ASSERT_TRUE(statement.Prepare(database,
                                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                  "WHERE x < 100000) SELECT count(*) FROM n"));
    ASSERT_EQ(statement.Next(), CSqlStatement::kRow);
    EXPECT_EQ(statement.Int(0), 100000);
    EXPECT_EQ(asked, 50);
}

// A wait for another connection's lock, which the waiter would have go on for ever, ends once
// the stop says so; the other connection's change is untouched.
TEST_F(SqlStopTest, AWaitForAnotherConnectionsLockEndsOnceTheStopSaysSo) {
    CSqlDatabase holder, waiter;
    ASSERT_TRUE(holder.Open(path.c_str(), CSqlDatabase::kCreate));
    ASSERT_TRUE(holder.Execute("CREATE TABLE t(x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(waiter.Open(path.c_str(), CSqlDatabase::kReadWrite));
    int asked = 0;
    waiter.SetWaiter([] { return true; });
    waiter.SetStop([&asked] { return ++asked >= 3; });
    EXPECT_FALSE(waiter.Execute("BEGIN IMMEDIATE"));
    EXPECT_EQ(waiter.LastFault(), CSqlDatabase::kBusy);
    EXPECT_GE(asked, 3);
    EXPECT_TRUE(holder.Execute("COMMIT"));
}

}  // namespace
