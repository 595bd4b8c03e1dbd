// Whole records written as another program kept them: the import of the older organizer's data.
#include "plan/plan.h"
#include "support/text.h"

namespace dayweaver::plan {
namespace {

// `sql` must take the id as ?1 and return a row with a `found` column. A missing record is then a
// row holding 0, not an absent row, which one() would report as an error.
Result<bool> has_row(Connection& db, const char* sql, std::string_view external_id) {
  DW_ASSIGN_OR_RETURN(auto query, db.prepare(sql));
  query.bind(1, external_id);
  DW_TRY(query.one());
  sql::Row row = query.row();
  const bool found = row.i64("found") != 0;
  // The column getters return plain values, so a failed read shows only in the row's status; check
  // it before using the value.
  DW_TRY(row.status());
  return found;
}

}  // namespace

// Keeps "no such task" (an empty optional) apart from a failed query (an error). It uses step()
// because finding no row is a normal answer here.
Result<std::optional<int64_t>> task_with_external_id(Connection& db, std::string_view external_id) {
  DW_ASSIGN_OR_RETURN(auto lookup, db.prepare("SELECT id FROM tasks WHERE external_id = ?1"));
  lookup.bind(1, external_id);
  DW_ASSIGN_OR_RETURN(auto found, lookup.step());
  if (!found) return std::optional<int64_t>();
  sql::Row row = lookup.row();
  const int64_t id = row.i64("id");
  DW_TRY(row.status());
  return std::optional<int64_t>(id);
}

Result<bool> note_with_external_id(Connection& db, std::string_view external_id) {
  return has_row(db, "SELECT EXISTS (SELECT 1 FROM quick_notes WHERE external_id = ?1) AS found", external_id);
}

// MAX over an empty table is NULL, which COALESCE turns into 0. With orders 1.5 and 4 the result
// is 4; if all orders are negative, it is the negative one nearest zero.
Result<double> highest_sort_order(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto base, db.prepare("SELECT COALESCE(MAX(sort_order), 0) AS base FROM tasks"));
  DW_TRY(base.one());
  sql::Row row = base.row();
  const double highest = row.f64("base");
  DW_TRY(row.status());
  return highest;
}

// Stores the times, timer state and sort order as given instead of setting them afresh. The checks
// come before the insert, so a refused task writes nothing. It doesn't look for an earlier import
// of the same id; task_with_external_id() answers that.
Result<int64_t> insert_task(Connection& db, const Task& task, std::optional<int64_t> reminded_at,
                            std::string_view external_id) {
  DW_TRY(check_length(TextField::title, task.title));
  DW_TRY(check_length(TextField::notes, task.notes));
  DW_TRY(check_length(TextField::project, task.project));
  DW_TRY(check(task.status));
  DW_TRY(check_priority(task.priority));
  DW_TRY(check_bucket(task.bucket));
  DW_ASSIGN_OR_RETURN(
      auto insert,
      db.prepare("INSERT INTO tasks (title, notes, status, priority, bucket, project, estimate_minutes, "
                 "tracked_seconds, timer_started_at, due_at, sort_order, created_at, updated_at, completed_at, "
                 "external_id, remind_at, reminded_at, routine_id) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)"));
  // The numbers follow the column list above, so a new column means changing the list, the
  // placeholders and these binds together. 15 and 17 come from the parameters, not from `task`.
  insert.bind(1, task.title)
      .bind(2, task.notes)
      .bind(3, task.status)
      .bind(4, task.priority)
      .bind(5, task.bucket)
      .bind(6, task.project)
      .bind(7, task.estimate_minutes)
      .bind(8, task.tracked_seconds)
      .bind(9, task.timer_started_at)
      .bind(10, task.due_at)
      .bind(11, task.sort_order)
      .bind(12, task.created_at)
      .bind(13, task.updated_at)
      .bind(14, task.completed_at)
      .bind(15, external_id)
      .bind(16, task.remind_at)
      .bind(17, reminded_at)
      .bind(18, task.routine_id);
  DW_TRY(insert.run());
  // SQLite keeps this per connection, so it must be read before another insert on `db` replaces
  // it.
  return db.last_insert_rowid();
}

// Adds only the interval. The task's tracked_seconds is left alone, since insert_task() stores
// that total as given; the order of the two times isn't checked here.
Status add_time_entry(Connection& db, int64_t task_id, int64_t started_at, int64_t ended_at) {
  DW_ASSIGN_OR_RETURN(auto entry,
                      db.prepare("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?1, ?2, ?3)"));
  entry.bind(1, task_id).bind(2, started_at).bind(3, ended_at);
  return entry.run();
}

Status insert_comment(Connection& db, int64_t task_id, std::string_view body, int64_t created_at) {
  DW_TRY(check_length(TextField::comment, body));
  DW_ASSIGN_OR_RETURN(auto insert,
                      db.prepare("INSERT INTO task_comments (task_id, body, created_at) VALUES (?1, ?2, ?3)"));
  insert.bind(1, task_id).bind(2, body).bind(3, created_at);
  return insert.run();
}

// Returns true when a link was added and false when the insert was ignored, as for a row that
// would break a uniqueness rule. Neither case is an error.
Result<bool> link_file(Connection& db, int64_t task_id, std::string_view path, int64_t added_at) {
  DW_TRY(check_length(TextField::path, path));
  // A path without a last component (one ending in "..", say) is named by the whole path.
  const std::string name = file_name_of(path).value_or(text::lossy_utf8(path));
  DW_ASSIGN_OR_RETURN(
      auto insert,
      db.prepare("INSERT OR IGNORE INTO task_files (task_id, path, name, added_at) VALUES (?1, ?2, ?3, ?4)"));
  insert.bind(1, task_id).bind(2, path).bind(3, name).bind(4, added_at);
  DW_TRY(insert.run());
  // An ignored insert changes 0 rows and a stored one changes 1. The count belongs to the latest
  // write on the connection, so nothing may be written in between.
  return db.changes() > 0;
}

// The external id is stored beside the note so that note_with_external_id() can find it later.
Status insert_note(Connection& db, const QuickNote& note, std::string_view external_id) {
  DW_TRY(check_length(TextField::note, note.body));
  DW_ASSIGN_OR_RETURN(
      auto insert,
      db.prepare("INSERT INTO quick_notes (body, created_at, done_at, external_id) VALUES (?1, ?2, ?3, ?4)"));
  insert.bind(1, note.body).bind(2, note.created_at).bind(3, note.done_at).bind(4, external_id);
  return insert.run();
}

}  // namespace dayweaver::plan
