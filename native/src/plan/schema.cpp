#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "plan/plan.h"
#include "support/paths.h"

namespace dayweaver::plan {
namespace {

constexpr const char* kCoreTables = R"sql(
CREATE TABLE IF NOT EXISTS tasks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'todo',
  priority TEXT NOT NULL DEFAULT 'normal',
  bucket TEXT NOT NULL DEFAULT 'today',
  project TEXT NOT NULL DEFAULT '',
  estimate_minutes INTEGER,
  tracked_seconds INTEGER NOT NULL DEFAULT 0,
  timer_started_at INTEGER,
  due_at INTEGER,
  sort_order REAL NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  completed_at INTEGER,
  external_id TEXT UNIQUE
);
CREATE INDEX IF NOT EXISTS idx_tasks_status ON tasks(status);
CREATE TABLE IF NOT EXISTS task_files (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  task_id INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  UNIQUE(task_id, path)
);
CREATE TABLE IF NOT EXISTS task_comments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  task_id INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS quick_notes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  done_at INTEGER,
  external_id TEXT UNIQUE
);
CREATE TABLE IF NOT EXISTS plan_activity (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at INTEGER NOT NULL,
  task_id INTEGER,
  summary TEXT NOT NULL
);
)sql";

constexpr const char* kTimeTables = R"sql(
CREATE TABLE IF NOT EXISTS time_entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  task_id INTEGER NOT NULL,
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_time_entries_ended ON time_entries(ended_at);
CREATE TABLE IF NOT EXISTS plan_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
-- One entry per change: where it came from, a summary, and what it changed as a SQLite session
-- changeset (journal.h). An undo or redo lists the entries it took back in takes_back; undone
-- says whether an entry's change is taken back now.
CREATE TABLE IF NOT EXISTS plan_journal (
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  source TEXT NOT NULL,
  client TEXT NOT NULL DEFAULT '',
  summary TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'change',
  changes INTEGER NOT NULL,
  changeset BLOB NOT NULL,
  takes_back TEXT NOT NULL DEFAULT '',
  undone INTEGER NOT NULL DEFAULT 0
);
)sql";

// Indexes for the hot reads. A task's comments are looked up by task (files need none:
// UNIQUE(task_id, path) already indexes them by task). Every new task reads the highest
// sort order, and the task list is ordered by it. The routine pass looks up each routine's
// newest open task, which would otherwise scan every task once per routine. A task's time card
// lists its entries by start, and every correction looks for the entries it would overlap.
constexpr const char* kReadIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_task_comments_task ON task_comments(task_id);
CREATE INDEX IF NOT EXISTS idx_time_entries_task ON time_entries(task_id, started_at);
CREATE INDEX IF NOT EXISTS idx_tasks_sort_order ON tasks(sort_order);
CREATE INDEX IF NOT EXISTS idx_tasks_routine ON tasks(routine_id);
)sql";

// Indexes for the period report, which reads a few weeks out of years of history: tasks done,
// added and running in the period, open tasks by due time (partial: done tasks are never
// overdue), and the time entries that overlap the period, covered so that entries ending after
// the start but starting after the end are skipped without reading their rows.
constexpr const char* kReportIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_tasks_completed ON tasks(completed_at);
CREATE INDEX IF NOT EXISTS idx_tasks_created ON tasks(created_at);
CREATE INDEX IF NOT EXISTS idx_tasks_open_due ON tasks(due_at) WHERE status != 'done';
CREATE INDEX IF NOT EXISTS idx_tasks_timer ON tasks(timer_started_at);
CREATE INDEX IF NOT EXISTS idx_time_entries_span ON time_entries(ended_at, started_at, task_id);
)sql";

// The schema this file creates, kept in the database's user_version once initialize() has
// brought a file up to it. Raise both together whenever the statements above change. Later
// versions only add to the schema, so a file marked with a higher version has all of this.
constexpr int64_t kSchemaVersion = 3;
constexpr const char* kMarkSchemaVersion = "PRAGMA user_version = 3";  // pragmas take no parameters

// Whether a marked file still holds everything the statements above make: a table, index or
// added column lost to damage or a hand edit is put back by running them again. One read of
// the schema table, which the connection has loaded anyway. Keep in step with the statements.
constexpr const char* kSchemaIntact = R"sql(
SELECT (SELECT COUNT(*) FROM sqlite_schema WHERE name IN (
          'tasks', 'task_files', 'task_comments', 'quick_notes', 'plan_activity', 'time_entries',
          'plan_meta', 'idx_tasks_status', 'idx_time_entries_ended', 'idx_task_comments_task',
          'idx_tasks_sort_order', 'idx_tasks_routine', 'idx_tasks_completed', 'idx_tasks_created',
          'idx_tasks_open_due', 'idx_tasks_timer', 'idx_time_entries_span', 'plan_journal',
          'idx_time_entries_task'))
     + (SELECT COUNT(*) FROM pragma_table_info('tasks') WHERE name IN ('remind_at', 'reminded_at', 'routine_id'))
     = 22 AS intact
)sql";

}  // namespace

Result<Connection> open_connection(const std::string& path) {
  auto db = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!db) return db;
  if (int rc = sqlite3_busy_timeout(db->handle(), 10'000); rc != SQLITE_OK) return fail(db->error_message());
  DW_TRY(db->execute("PRAGMA journal_mode = WAL"));
  DW_TRY(db->execute("PRAGMA synchronous = NORMAL"));
  return db;
}

namespace {

// Adds an INTEGER column to `tasks` unless it is already there.
Status add_column(Connection& db, std::string_view column) {
  constexpr std::string_view table = "tasks", type = "INTEGER";
  DW_ASSIGN_OR_RETURN(auto exists, db.prepare("SELECT EXISTS (SELECT 1 FROM pragma_table_info('" + std::string(table) +
                                              "') WHERE name = ?1) AS present"));
  exists.bind(1, column);
  DW_TRY(exists.one());
  bool present = exists.row().i64("present") != 0;
  if (present) return {};
  return db.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                    std::string(type));
}

}  // namespace

Status initialize(Connection& db) {
  // Every start opens the database: a file already up to date and whole skips the two dozen
  // statements (and the schema checks each makes) below.
  DW_ASSIGN_OR_RETURN(auto version, db.prepare("PRAGMA user_version"));
  DW_TRY(version.one());
  sql::Row version_row = version.row();
  const int64_t current = version_row.i64("user_version");
  DW_TRY(version_row.status());
  version.reset();
  if (current >= kSchemaVersion) {
    DW_ASSIGN_OR_RETURN(auto intact, db.prepare(kSchemaIntact));
    DW_TRY(intact.one());
    sql::Row intact_row = intact.row();
    const bool whole = intact_row.i64("intact") != 0;
    DW_TRY(intact_row.status());
    if (whole) return {};
  }

  DW_TRY(db.execute(kCoreTables));
  DW_TRY(add_column(db, "remind_at"));
  DW_TRY(add_column(db, "reminded_at"));
  DW_TRY(add_column(db, "routine_id"));
  DW_TRY(db.execute(kTimeTables));
  DW_TRY(db.execute(kReadIndexes));
  DW_TRY(db.execute(kReportIndexes));
  // Marked last: a start that fails part-way leaves the file to be brought up to date again.
  return db.execute(kMarkSchemaVersion);
}

Result<std::filesystem::path> default_database_path() {
  DW_ASSIGN_OR_RETURN(auto folder, app_data_folder());
  return folder / kDatabaseFileName;
}

namespace {

// The plan's schema, then each module's own.
Status initialize_all(Connection& db, std::initializer_list<SchemaStep> steps) {
  DW_TRY(initialize(db));
  for (SchemaStep step : steps) DW_TRY(step(db));
  return {};
}

}  // namespace

Result<Connection> open_plan(const std::string& path, std::initializer_list<SchemaStep> steps) {
  constexpr int kAttempts = 500;
  for (int attempt = 1;; ++attempt) {
    auto db = open_connection(path);
    Status ready = db ? initialize_all(*db, steps) : fail(db.error());
    if (ready) return std::move(*db);
    if (ready.error() != "database is locked" || attempt == kAttempts) return fail(ready.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace dayweaver::plan
