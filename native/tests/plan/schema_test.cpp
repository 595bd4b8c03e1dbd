/*
 * Checks how a plan database is found, opened, created and repaired. Most tests open a file in a
 * temporary folder, run initialize or open_plan on it, and compare what SQLite's own catalogue
 * then lists with what is expected. The helpers at the top turn catalogue queries into lists of
 * strings that can be compared whole. Repeated and simultaneous starts are covered too, since the
 * schema step runs at each opening and has to leave existing rows alone.
 */
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using testkit::ScopedEnv;
using testkit::TempDir;

// Collects the column called "name" from each row, so a query for anything else has to alias its
// column to that. It uses EXPECT because gtest's ASSERT macros return without a value and do not
// compile in a function that returns one.
std::vector<std::string> names(Connection& db, const std::string& query) {
  std::vector<std::string> out;
  auto statement = db.prepare(query);
  EXPECT_TRUE(statement);
  EXPECT_TRUE(statement->each([&](sql::Row& row) { out.push_back(row.text("name")); }));
  return out;
}

std::vector<std::string> task_columns(Connection& db) {
  return names(db, "SELECT name FROM pragma_table_info('tasks')");
}

std::string schema_text(Connection& db) {
  std::string out;
  // Indexes that SQLite makes itself for UNIQUE columns have no SQL text and are left out. The
  // alias also wins over the table's own column in ORDER BY, so the rows are sorted by statement
  // text; a fixed order is all the comparison needs.
  for (const auto& sql : names(db, "SELECT sql AS name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name")) {
    out += sql + ";\n";
  }
  return out;
}

TEST(Schema, NewFileGetsEveryTableAndTheTaskColumnsInOrder) {
  TempDir dir;
  auto db = open_connection(dir.file("dayweaver.sqlite"));
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE(initialize(*db));
  EXPECT_EQ(
      names(*db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
      (std::vector<std::string>{"plan_activity", "plan_journal", "plan_meta", "quick_notes", "task_comments",
                                "task_files", "tasks", "time_entries"}));
  auto indexes = names(*db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), "idx_tasks_status"), indexes.end());
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), "idx_time_entries_ended"), indexes.end());
  EXPECT_EQ(task_columns(*db),
            (std::vector<std::string>{"id", "title", "notes", "status", "priority", "bucket", "project",
                                      "estimate_minutes", "tracked_seconds", "timer_started_at", "due_at", "sort_order",
                                      "created_at", "updated_at", "completed_at", "external_id", "remind_at",
                                      "reminded_at", "routine_id"}));
  auto mode = db->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode && mode->one());
  EXPECT_EQ(mode->row().text("journal_mode"), "wal");
  // The statement still stands on its row; resetting it ends that read before the schema step runs
  // again.
  mode->reset();

  std::string before = schema_text(*db);
  ASSERT_TRUE(initialize(*db));
  EXPECT_EQ(schema_text(*db), before);  // a second run changes nothing
}

// The old table has 16 columns, ending in external_id. The first case lacks three and gains them
// all; the second already has reminded_at, so it starts with 17 and gains two. Both end at 19.
TEST(Schema, OlderTaskTablesGainOnlyTheMissingColumnsAndKeepTheirRows) {
  struct Case {
    const char* extra_columns;
    std::vector<std::string> tail;
  } cases[] = {
      {"", {"external_id", "remind_at", "reminded_at", "routine_id"}},
      {", reminded_at INTEGER", {"external_id", "reminded_at", "remind_at", "routine_id"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_connection(dir.file("old.sqlite"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(
        db->execute(std::string("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                                "notes TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'todo', "
                                "priority TEXT NOT NULL DEFAULT 'normal', bucket TEXT NOT NULL DEFAULT 'today', "
                                "project TEXT NOT NULL DEFAULT '', estimate_minutes INTEGER, "
                                "tracked_seconds INTEGER NOT NULL DEFAULT 0, timer_started_at INTEGER, "
                                "due_at INTEGER, sort_order REAL NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
                                "updated_at INTEGER NOT NULL, completed_at INTEGER, external_id TEXT UNIQUE") +
                    c.extra_columns + "); INSERT INTO tasks (title, created_at, updated_at) VALUES ('kept', 1, 1);"));
    ASSERT_TRUE(initialize(*db));
    auto columns = task_columns(*db);
    ASSERT_EQ(columns.size(), 19u);
    // SQLite appends an added column at the end, so the order of the last four depends on what the
    // old table already had. Code that reads columns by position would break on such files.
    EXPECT_EQ(std::vector<std::string>(columns.end() - 4, columns.end()), c.tail);
    auto task = load_task(*db, 1);
    ASSERT_TRUE(task) << task.error();
    EXPECT_EQ(task->title, "kept");
    // A row from before the upgrade has NULL in the added columns, and loads as having no reminder
    // and no routine.
    EXPECT_FALSE(task->remind_at);
    EXPECT_FALSE(task->routine_id);
  }
}

int64_t user_version(Connection& db) {
  auto statement = db.prepare("PRAGMA user_version");
  EXPECT_TRUE(statement && statement->one());
  return statement->row().i64("user_version");
}

// A module's own schema step, as open_plan runs it after the plan's.
Status module_step(Connection& db) {
  // IF NOT EXISTS is needed because this step runs again on a file that already has the table,
  // both after each damage below and when several threads start at once.
  return db.execute("CREATE TABLE IF NOT EXISTS module_rows (id INTEGER PRIMARY KEY)");
}

// "Safe to run on every start" holds for marked files too: what damage or a hand edit took
// away is put back, a module's tables included, rows kept.
TEST(Schema, AMissingTableIndexOrColumnIsPutBackOnEveryStart) {
  const char* damages[] = {
      "DROP TABLE module_rows",
      "DROP TABLE quick_notes",
      "DROP INDEX idx_tasks_sort_order",
      "DROP INDEX idx_time_entries_span",
      "ALTER TABLE tasks DROP COLUMN reminded_at",
      "PRAGMA user_version = 0",  // every file made before the marker existed
  };
  for (const char* damage : damages) {
    SCOPED_TRACE(damage);
    TempDir dir;
    auto db = open_plan(dir.file("dayweaver.sqlite"), {module_step});
    ASSERT_TRUE(db);
    // Lists the names of all schema objects and of the task columns. The columns are sorted by
    // name because one that was dropped and put back lands at the end of the table, which would
    // make table order differ.
    auto whole = [](Connection& c) {
      auto out = names(c, "SELECT name FROM sqlite_schema ORDER BY name");
      auto columns = names(c, "SELECT name FROM pragma_table_info('tasks') ORDER BY name");
      out.insert(out.end(), columns.begin(), columns.end());
      return out;
    };
    // Taken before the damage, so the repaired file is held to what a new one had.
    const auto complete = whole(*db);
    ASSERT_TRUE(create_task(*db, "Kept", std::nullopt, std::nullopt));

    ASSERT_TRUE(db->execute(damage));
    // The first connection is still open here, so the repair also has to work beside another user
    // of the file.
    auto again = open_plan(dir.file("dayweaver.sqlite"), {module_step});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(whole(*again), complete);
    // The marker ends at 3 whichever damage was done, also when it was set back to 0.
    EXPECT_EQ(user_version(*again), 3);
    EXPECT_EQ(load_task(*again, 1)->title, "Kept");
  }
}

// The desktop app and the MCP server both open this file: they must agree on it.
TEST(Schema, DefaultDatabasePathFollowsTheUsersDataFolder) {
  // XDG_DATA_HOME counts when it is an absolute path. Absent, empty or relative, it is passed over
  // for .local/share under HOME.
  struct Case {
    std::optional<std::string> xdg, home;
    std::string path;
  } cases[] = {
      {"/data/me", "/home/me", "/data/me/com.harrowly.dayweaver/dayweaver.sqlite"},
      {std::nullopt, "/home/me", "/home/me/.local/share/com.harrowly.dayweaver/dayweaver.sqlite"},
      {"", "/home/me", "/home/me/.local/share/com.harrowly.dayweaver/dayweaver.sqlite"},
      {"relative/data", "/home/me", "/home/me/.local/share/com.harrowly.dayweaver/dayweaver.sqlite"},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto path = default_database_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->string(), c.path);
  }
}

TEST(Schema, OpeningFailsInAMissingFolderAndOnAFileThatIsNotADatabase) {
  TempDir dir;
  // The missing folder is not created on the way; opening fails instead.
  EXPECT_FALSE(open_connection(dir.file("missing/dayweaver.sqlite")));
  std::string junk = dir.file("junk.sqlite");
  FILE* f = fopen(junk.c_str(), "w");
  fputs("this is not a database, just some text that is long enough to fill a header......", f);
  fclose(f);
  auto db = open_connection(junk);
  // SQLite may not read the file's header until the first statement, so opening can succeed on
  // junk. In that case the schema step has to be the one that fails.
  if (db) {
    EXPECT_FALSE(initialize(*db));
  }
}

// Every process that starts on a new data folder creates the file and its schema; those that
// meet the creator's lock wait for it instead of failing their start.
TEST(Schema, StartsOnANewFileAtTheSameMomentAllSucceed) {
  // Whether the starts collide depends on thread timing, so several rounds, each on a new file,
  // give a clash more chances to appear.
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    const std::string path = dir.file("dayweaver.sqlite");
    constexpr int kStarts = 6;
    std::vector<std::string> errors(kStarts);
    // Holds the threads until all six have arrived, so that they open the file as close together
    // as possible.
    std::latch go(kStarts);
    std::vector<std::thread> starts;
    starts.reserve(kStarts);
    for (int i = 0; i < kStarts; ++i) {
      starts.emplace_back([&, i] {
        go.arrive_and_wait();
        auto db = open_plan(path, {module_step});
        // Each thread writes to its own slot of a vector sized beforehand, so no lock is needed.
        // The index is captured by value because the loop variable moves on.
        if (!db) errors[i] = db.error();
      });
    }
    for (auto& start : starts) start.join();
    // Compared with six empty strings, so a failure prints the error texts and the round.
    EXPECT_EQ(errors, std::vector<std::string>(kStarts)) << "round " << round;
  }
}

}  // namespace
}  // namespace dayweaver::plan
