/*
 * Exercises the SQLite wrapper on a real database: errors from queries and reads, the end of a
 * transaction, nested use of one statement, and two connections competing for the write lock. Each
 * test builds its own TestDb and works on plan_meta or on queries that need no rows. The exact row
 * counts rely on plan_meta being empty at the start.
 */
#include "support/sqlite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "testkit/testkit.h"

namespace dayweaver::sql {
namespace {

using testkit::TestDb;

TEST(Sqlite, SingleRowQueriesAnswerNoRowsAndWrongTypesNameTheColumn) {
  TestDb t;
  auto statement = t.db.prepare("SELECT id FROM tasks WHERE id = ?1");
  ASSERT_TRUE(statement);
  statement->bind(1, int64_t{42});
  EXPECT_EQ(statement->one().error(), "Query returned no rows");

  // Both columns have the wrong type for the reads below: index 0 is NULL but read as text, index
  // 1 is text but read as an integer. The reads themselves do not stop the test; status() tells of
  // the failure afterwards.
  auto mixed = t.db.prepare("SELECT NULL AS title, 'x' AS n");
  ASSERT_TRUE(mixed && mixed->one());
  Row row = mixed->row();
  (void)row.text("title");
  (void)row.i64("n");  // not reached: the first error is kept
  EXPECT_EQ(row.status().error(), "Invalid column type Null at index: 0, name: title");

  EXPECT_FALSE(t.db.prepare("SELEC nonsense"));
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
  TestDb t;
  {
    // No commit follows, so the insert is undone when tx goes out of scope at the closing brace.
    auto tx = Transaction::begin(t.db, Transaction::Kind::immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(t.db.execute("INSERT INTO plan_meta (key, value) VALUES ('a', '1')"));
  }
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_meta"), 0);
  {
    auto tx = Transaction::begin(t.db);
    ASSERT_TRUE(t.db.execute("INSERT INTO plan_meta (key, value) VALUES ('b', '2')"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_meta"), 1);
}

TEST(Sqlite, SameStatementCanBeUsedNestedAndIsReusedAfter) {
  TestDb t;
  ASSERT_TRUE(t.db.execute("INSERT INTO plan_meta VALUES ('a','1'),('b','2')"));
  const char* sql = "SELECT value FROM plan_meta WHERE key = ?1";
  auto outer = t.db.prepare(sql);
  outer->bind(1, "a");
  // Stepping to the row before the inner block is what puts this statement in use.
  ASSERT_TRUE(outer->one());
  {
    auto inner = t.db.prepare(sql);  // the outer one is in use: a second copy is prepared
    inner->bind(1, "b");
    ASSERT_TRUE(inner->one());
    EXPECT_EQ(inner->row().text("value"), "2");
  }
  // Had the two shared one statement, binding "b" would have changed this row to "2".
  EXPECT_EQ(outer->row().text("value"), "1");
}

TEST(Sqlite, AWriterWaitsForAnotherConnectionsLockInsteadOfFailing) {
  TestDb t;
  Connection other = t.another_connection();
  // An immediate transaction takes the write lock at once, before its first insert.
  auto tx = Transaction::begin(other, Transaction::Kind::immediate);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(other.execute("INSERT INTO plan_meta VALUES ('held', '1')"));

  std::promise<void> started;
  auto writer = std::async(std::launch::async, [&] {
    started.set_value();
    return t.db.execute("INSERT INTO plan_meta VALUES ('waiting', '2')");
  });
  // Starts the 300 ms below only when the thread is running, so a slow thread start cannot pass
  // for a blocked writer.
  started.get_future().wait();
  // The writer is blocked on the busy timeout, not failed; release the lock and it goes through.
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // The commit has to come before get(), which would otherwise wait for a writer that is itself
  // waiting for this lock.
  ASSERT_TRUE(tx->commit());
  auto result = writer.get();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_meta"), 2);
}

}  // namespace
}  // namespace dayweaver::sql
