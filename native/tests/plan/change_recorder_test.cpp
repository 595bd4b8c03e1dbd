// The recorder's changesets are held against SQLite's own session object: the same statements
// run on two copies of one database, one recorded by each, must give the same changes.
#define SQLITE_ENABLE_SESSION 1
// sqlite3.h declares the session and preupdate functions only when these macros are set, so both
// must come before any header that may include it.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "plan/change_recorder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/sqlite.h"

namespace dayweaver::plan::detail {
namespace {

constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL UNIQUE, amount REAL,
                    body TEXT, data BLOB, count INTEGER);
CREATE TABLE parts (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE,
                    name TEXT NOT NULL);
CREATE TABLE loose (name TEXT, value INTEGER);
CREATE TABLE skipped (id INTEGER PRIMARY KEY, name TEXT);
INSERT INTO items (label, amount, body, data, count) VALUES ('first', 1.5, 'one', x'00ff', 1),
  ('second', NULL, '', x'', 2), ('third', 3.0, NULL, NULL, NULL);
INSERT INTO parts VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c');
INSERT INTO loose VALUES ('x', 1);
INSERT INTO skipped VALUES (1, 'kept out');
)sql";

// The sqlite_ prefix leaves out internal tables such as sqlite_sequence, which AUTOINCREMENT on
// items brings into being.
bool tracked(std::string_view table) { return table != "skipped" && !table.starts_with("sqlite_"); }

// Each call opens a separate in-memory database with the same rows and ids, so statements run on
// two of them start from equal states.
sql::Connection fresh() {
  auto db = sql::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db);
  EXPECT_TRUE(db->execute(kSchema));
  return std::move(*db);
}

// A changeset told as sorted lines, one per row: the table, the operation and each field's old
// and new value (with "-" for a field the change leaves undefined).
std::vector<std::string> lines_of(const std::string& set) {
  std::vector<std::string> lines;
  sqlite3_changeset_iter* iter = nullptr;
  // The iterator reads the bytes of set in place, so set must outlive it; the cast is there only
  // because the API takes a non-const pointer.
  EXPECT_EQ(sqlite3changeset_start(&iter, static_cast<int>(set.size()), const_cast<char*>(set.data())), SQLITE_OK);
  // The prefix keeps storage types apart: integer 1 becomes i1 and real 1.0 becomes r1.000000. A
  // blob is told by its length alone, so x'00ff' becomes b2.
  auto told = [](sqlite3_value* value) -> std::string {
    if (!value) return "-";
    switch (sqlite3_value_type(value)) {
      case SQLITE_NULL: return "NULL";
      case SQLITE_INTEGER: return "i" + std::to_string(sqlite3_value_int64(value));
      case SQLITE_FLOAT: return "r" + std::to_string(sqlite3_value_double(value));
      case SQLITE_BLOB: return "b" + std::to_string(sqlite3_value_bytes(value));
      default: return "'" + std::string(reinterpret_cast<const char*>(sqlite3_value_text(value))) + "'";
    }
  };
  while (sqlite3changeset_next(iter) == SQLITE_ROW) {
    const char* table = nullptr;
    int columns = 0, op = 0, indirect = 0;
    sqlite3changeset_op(iter, &table, &columns, &op, &indirect);
    std::string line = std::string(table) + " " + std::to_string(op) + ":";
    for (int column = 0; column < columns; ++column) {
      sqlite3_value* before = nullptr;
      sqlite3_value* after = nullptr;
      // An insert has no old values and a delete no new ones, and SQLite refuses to be asked for
      // them, so the pointer stays null and prints as "-". Setting amount from 1.5 to 2.5 on item
      // 1 gives "items 23: i1>- ->- r1.500000>r2.500000 ->- ->- ->-", where 23 is SQLITE_UPDATE
      // and the key appears only as an old value.
      if (op != SQLITE_INSERT) sqlite3changeset_old(iter, column, &before);
      if (op != SQLITE_DELETE) sqlite3changeset_new(iter, column, &after);
      line += " " + told(before) + ">" + told(after);
    }
    lines.push_back(line);
  }
  // The loop ends on an error just as it does at the end of the data; finalize returns that error,
  // so a malformed changeset fails here.
  EXPECT_EQ(sqlite3changeset_finalize(iter), SQLITE_OK);
  // Sorting makes the comparison independent of the order in which each side writes its changes.
  std::sort(lines.begin(), lines.end());
  return lines;
}

int filter_out_skipped(void*, const char* table) { return tracked(table) ? 1 : 0; }

// The session is created after fresh() has filled the tables, so the seed rows are not part of its
// changes. The filter is set before attaching with a null name, which covers all tables the filter
// accepts. The transaction is never committed; its changes go away with the in-memory database.
std::string by_session(const std::string& statements) {
  sql::Connection db = fresh();
  sqlite3_session* session = nullptr;
  EXPECT_EQ(sqlite3session_create(db.handle(), "main", &session), SQLITE_OK);
  sqlite3session_table_filter(session, filter_out_skipped, nullptr);
  EXPECT_EQ(sqlite3session_attach(session, nullptr), SQLITE_OK);
  EXPECT_TRUE(db.execute("BEGIN"));
  (void)db.execute(statements);  // a failing statement is part of some cases
  int size = 0;
  void* bytes = nullptr;
  EXPECT_EQ(sqlite3session_changeset(session, &size, &bytes), SQLITE_OK);
  std::string set(static_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  // A session must be deleted before its connection closes, which happens when db leaves scope.
  sqlite3session_delete(session);
  return set;
}

// quote() turns NULL into the text NULL; a bare NULL would make the whole concatenated row NULL.
// It also tells '' from x''. ORDER BY gives two dumps of equal rows the same text. The skipped
// table is not dumped, since its changes are not recorded and the inverse cannot undo them.
std::string contents(sql::Connection& db) {
  std::string out;
  auto dump = db.prepare(
      "SELECT 'items' || quote(id) || quote(label) || quote(amount) || quote(body) || quote(data) || quote(count) AS r "
      "FROM items UNION ALL SELECT 'parts' || quote(id) || quote(item_id) || quote(name) FROM parts "
      "UNION ALL SELECT 'loose' || quote(name) || quote(value) FROM loose ORDER BY 1");
  EXPECT_TRUE(dump);
  EXPECT_TRUE(dump->each([&](sql::Row& row) { out += row.text("r") + "\n"; }));
  return out;
}

struct Case {
  const char* name;
  const char* statements;
};

class RecorderMatchesSession : public testing::TestWithParam<Case> {};

// Runs the statements under the recorder, compares the result with by_session on a second
// database, then applies the inverse on the first. The transaction stays open throughout, so the
// inverse meets the changed rows, and ROLLBACK comes last.
TEST_P(RecorderMatchesSession, SameChangesAndTheInverseRestoresTheRows) {
  const std::string statements = GetParam().statements;
  sql::Connection db = fresh();
  const std::string before = contents(db);
  std::string recorded;
  {
    // The inner block ends the recorder's life before the inverse is applied, so it does not
    // observe those writes; recorded keeps the bytes beyond it.
    ChangeRecorder recorder(db, tracked);
    ASSERT_TRUE(db.execute("BEGIN"));
    (void)db.execute(statements);
    auto set = recorder.changeset();
    ASSERT_TRUE(set) << set.error();
    recorded = *set;
  }
  EXPECT_EQ(lines_of(recorded), lines_of(by_session(statements)));

  // Applied inverted, the changeset puts every recorded table back as it was.
  int size = 0;
  void* inverted = nullptr;
  ASSERT_EQ(sqlite3changeset_invert(static_cast<int>(recorded.size()), recorded.data(), &size, &inverted), SQLITE_OK);
  // Aborting on any conflict makes apply return an error when a row is missing or differs from
  // what the changeset expects, so SQLITE_OK also shows that the recorded values match the table.
  const auto conflict = [](void*, int, sqlite3_changeset_iter*) { return SQLITE_CHANGESET_ABORT; };
  EXPECT_EQ(sqlite3changeset_apply(db.handle(), size, inverted, nullptr, conflict, nullptr), SQLITE_OK);
  sqlite3_free(inverted);
  // Rows added to loose are not in the changeset, yet contents() dumps that table, so the case
  // that inserts ('y', 2) could not match the earlier dump.
  if (statements.find("loose") == std::string::npos) {
    EXPECT_EQ(contents(db), before);
  }
  ASSERT_TRUE(db.execute("ROLLBACK"));
}

// Each case's statements run in a single execute call within the open transaction. When one fails,
// SQLite undoes that statement's own changes but keeps the earlier ones, so in
// AFailedStatementLeavesNoTrace the count of 5 on item 2 must still be recorded. The closing
// lambda turns the case name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Statements, RecorderMatchesSession,
    testing::Values(Case{"InsertsOfEveryType",
                         "INSERT INTO items (label, amount, body, data, count) VALUES ('new', -2.25, "
                         "printf('%.300c', 'x'), x'0102', -9223372036854775808), ('empty', NULL, '', x'', 0)"},
                    Case{"UpdatesTellOnlyWhatChanged", "UPDATE items SET amount = 2.5, body = body WHERE id = 1"},
                    Case{"AValueChangedAndBackIsNoChange",
                         "UPDATE items SET body = 'other' WHERE id = 1; UPDATE items SET body = 'one' WHERE id = 1"},
                    // The column's affinity stores 1.0 as the integer it was.
                    Case{"AValueStoredAsItWasIsNoChange", "UPDATE items SET count = 1.0 WHERE id = 1"},
                    Case{"ADeleteCascades", "DELETE FROM items WHERE id = 1"},
                    Case{"InsertedThenDeletedLeavesNothing",
                         "INSERT INTO items (label) VALUES ('brief'); DELETE FROM items WHERE label = 'brief'"},
                    Case{"DeletedThenMadeAgainIsAnUpdate",
                         "DELETE FROM parts WHERE id = 3; INSERT INTO parts VALUES (3, 1, 'c again')"},
                    Case{"AMovedKeyIsADeleteAndAnInsert", "UPDATE parts SET id = 30 WHERE id = 3"},
                    Case{"AReplaceRemovesTheRowInTheWay",
                         "INSERT OR REPLACE INTO items (label, count) VALUES ('second', 20)"},
                    Case{"WhatASavepointRolledBackLeavesNoTrace",
                         "SAVEPOINT s; UPDATE items SET count = 99; DELETE FROM parts; ROLLBACK TO s; RELEASE s; "
                         "UPDATE items SET count = 7 WHERE id = 3"},
                    // The third row's new label is the second's: the statement fails after changing two rows.
                    Case{"AFailedStatementLeavesNoTrace",
                         "UPDATE items SET count = 5 WHERE id = 2; UPDATE items SET label = 'dup' || (id > 1)"},
                    Case{"TablesWithoutAKeyAndFilteredTablesAreLeftOut",
                         "INSERT INTO loose VALUES ('y', 2); UPDATE skipped SET name = 'changed'; "
                         "UPDATE items SET count = 3 WHERE id = 2"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Setting count to itself still writes the row, but no value differs. The result must be a
// successful, zero-length changeset, not an error and not a table header without rows.
TEST(ChangeRecorder, NothingChangedIsAnEmptyChangeset) {
  sql::Connection db = fresh();
  ChangeRecorder recorder(db, tracked);
  ASSERT_TRUE(db.execute("BEGIN; SELECT * FROM items; UPDATE items SET count = count WHERE id = 1"));
  auto set = recorder.changeset();
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->empty());
  ASSERT_TRUE(db.execute("ROLLBACK"));
}

}  // namespace
}  // namespace dayweaver::plan::detail
