/*
 * Creates, changes, deletes and reads tasks, and answers the questions asked about a period,
 * tracked time included. Creating and updating run inside stamped_write(), which supplies one
 * `now`, so the stamps set here by a call agree and are taken under the write lock. Rows become
 * Task values in row_to_task(), and attach_details() then adds files and comments in bulk. Texts
 * are trimmed where needed and measured against their caps before they are stored, and creations,
 * deletions and status changes are logged.
 */
#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <unordered_map>

#include "plan/plan.h"
#include "plan/stamped.h"
#include "support/text.h"

namespace dayweaver::plan {
namespace {

bool path_exists(const std::string& path) {
  struct stat info;
  // stat() follows symbolic links, so a link whose target is gone counts as missing, while a
  // folder counts as existing.
  return ::stat(path.c_str(), &info) == 0;
}

std::string in_quotes(std::string_view title) { return "\u201C" + std::string(title) + "\u201D"; }

// Runs a one-statement update of one column of one task: "UPDATE tasks SET ... WHERE id = ?2".
template <class Value>
Status set_column(Connection& db, const char* sql, const Value& value, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare(sql));
  // The value is ?1 and the id ?2 in every statement passed here; swapping them in the SQL would
  // compile and update the wrong row. An empty optional as the value clears the column.
  statement.bind(1, value).bind(2, id);
  return statement.run();
}

}  // namespace

namespace {

struct Cap {
  const char* name;
  size_t max;
  const char* unit;
};

// Indexed by the enum's numeric value, so the rows must stay in the order TextField declares its
// members. A new field needs its row at the matching place, or its messages and limits come from
// another field.
const Cap& cap_of(TextField field) {
  static constexpr Cap kCaps[] = {
      {"The title is", kMaxTitleChars, "characters"},  {"The project is", kMaxProjectChars, "characters"},
      {"The notes are", kMaxNotesChars, "characters"}, {"The comment is", kMaxCommentChars, "characters"},
      {"The note is", kMaxNoteChars, "characters"},    {"The path is", kMaxPathBytes, "bytes"},
  };
  return kCaps[static_cast<size_t>(field)];
}

}  // namespace

// Refuses a text over its field's cap and accepts one exactly at it. With a cap of 5 characters,
// five two-byte letters take 10 bytes, fail the cheap byte test and then pass on the count. Paths
// are capped in bytes, so for them the first test decides.
Status check_length(TextField field, std::string_view text) {
  const Cap& cap = cap_of(field);
  // A text of no more bytes than the cap has no more characters either: most are never counted.
  const bool fits = text.size() <= cap.max || (field != TextField::path && text::count_chars(text) <= cap.max);
  if (fits) return {};
  return fail(std::string(cap.name) + " too long: at most " + std::to_string(cap.max) + " " + cap.unit + ".");
}

// Shortens where check_length() would refuse, using the same caps and units. The answer is a view
// rather than a copy, so the text behind it must outlive it.
std::string_view fit(TextField field, std::string_view text) {
  const size_t max = cap_of(field).max;
  return field == TextField::path ? text.substr(0, max) : text::first_chars(text, max);
}

namespace {

// "To do", "In progress", "Waiting", "Done".
std::string_view status_label(std::string_view status) {
  if (status == "in_progress") return "In progress";
  if (status == "waiting") return "Waiting";
  if (status == "done") return "Done";
  // Any other word lands here too, so callers check the status first, as update_task_at() does.
  return "To do";
}

// Fails with "Unknown {noun} \"{value}\"." unless `value` is one of `words`, exactly.
Status check_word(std::span<const std::string_view> words, std::string_view noun, std::string_view value) {
  if (std::find(words.begin(), words.end(), value) != words.end()) return {};
  return fail("Unknown " + std::string(noun) + " \"" + std::string(value) + "\".");
}

}  // namespace

Status check(std::string_view status) { return check_word(kStatuses, "status", status); }
Status check_priority(std::string_view priority) { return check_word(kPriorities, "priority", priority); }
Status check_bucket(std::string_view bucket) { return check_word(kBuckets, "bucket", bucket); }

namespace {

// Needs a statement already standing on a row that has all the task's columns. They are read by
// name, so their order in the table doesn't matter. Files and comments are left empty for
// attach_details().
Result<Task> row_to_task(sql::Statement& statement) {
  sql::Row row = statement.row();
  Task task;
  task.id = row.i64("id");
  task.title = row.text("title");
  task.notes = row.text("notes");
  task.status = row.text("status");
  task.priority = row.text("priority");
  task.bucket = row.text("bucket");
  task.project = row.text("project");
  task.estimate_minutes = row.opt_i64("estimate_minutes");
  task.tracked_seconds = row.i64("tracked_seconds");
  task.timer_started_at = row.opt_i64("timer_started_at");
  task.due_at = row.opt_i64("due_at");
  task.sort_order = row.f64("sort_order");
  task.created_at = row.i64("created_at");
  task.updated_at = row.i64("updated_at");
  task.completed_at = row.opt_i64("completed_at");
  task.remind_at = row.opt_i64("remind_at");
  task.routine_id = row.opt_i64("routine_id");
  // One check after all the reads covers every column, so no task with a badly read field is
  // handed out.
  DW_TRY(row.status());
  return task;
}

// Reads the details of the whole list with two queries (files, comments) whatever its length,
// instead of two per task, and hands them out by task id.
Status attach_details(Connection& db, std::vector<Task>& tasks) {
  // Without tasks there is nothing to look up, so neither query runs.
  if (tasks.empty()) return {};
  std::unordered_map<int64_t, Task*> by_id;
  by_id.reserve(tasks.size());
  std::string ids = "[";
  for (auto& task : tasks) {
    task.files.clear();
    task.comments.clear();
    // These pointers aim into the caller's vector, which must not grow or be reordered until both
    // queries are done.
    by_id.emplace(task.id, &task);
    // A comma goes in only once something follows the bracket: ids 4 and 7 give "[4,7]". The list
    // is bound as one JSON parameter, so the SQL stays the same for any number of tasks.
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(task.id);
  }
  ids += ']';

  DW_ASSIGN_OR_RETURN(auto files,
                      db.prepare("SELECT id, task_id, path, name, added_at FROM task_files "
                                 "WHERE task_id IN (SELECT value FROM json_each(?1)) ORDER BY task_id, added_at, id"));
  files.bind(1, ids);
  DW_TRY(files.each([&](sql::Row& row) {
    TaskFile file;
    file.id = row.i64("id");
    int64_t task_id = row.i64("task_id");
    file.path = row.text("path");
    file.name = row.text("name");
    file.added_at = row.i64("added_at");
    // Looked up on disk at each read and not stored, so a file moved or deleted since it was added
    // shows as missing.
    file.exists = path_exists(file.path);
    // Rows arrive by task and then by time added, so appending leaves each task's files in that
    // order.
    if (auto owner = by_id.find(task_id); owner != by_id.end()) owner->second->files.push_back(std::move(file));
  }));

  DW_ASSIGN_OR_RETURN(
      auto comments, db.prepare("SELECT id, task_id, body, created_at FROM task_comments "
                                "WHERE task_id IN (SELECT value FROM json_each(?1)) ORDER BY task_id, created_at, id"));
  comments.bind(1, ids);
  return comments.each([&](sql::Row& row) {
    TaskComment comment;
    comment.id = row.i64("id");
    int64_t task_id = row.i64("task_id");
    comment.body = row.text("body");
    comment.created_at = row.i64("created_at");
    if (auto owner = by_id.find(task_id); owner != by_id.end()) {
      owner->second->comments.push_back(std::move(comment));
    }
  });
}

// Every row of a "SELECT * FROM tasks ..." statement, bound and not yet stepped, as full tasks
// with their files and comments.
Result<std::vector<Task>> read_tasks(Connection& db, sql::Statement& select) {
  std::vector<Task> tasks;
  // The row argument goes unused because row_to_task() takes the current row from the same
  // statement. Returning a Status lets a row that can't be read fail the whole read.
  DW_TRY(select.each([&](sql::Row&) -> Status {
    DW_ASSIGN_OR_RETURN(auto task, row_to_task(select));
    tasks.push_back(std::move(task));
    return {};
  }));
  DW_TRY(attach_details(db, tasks));
  return tasks;
}

}  // namespace

Result<Task> load_task(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT * FROM tasks WHERE id = ?1"));
  statement.bind(1, id);
  DW_TRY(statement.one());
  auto task = row_to_task(statement);
  if (!task) return task;
  // A list of one lets a single task share the bulk lookup, so both ways of reading fill in the
  // same details.
  std::vector<Task> one{std::move(*task)};
  DW_TRY(attach_details(db, one));
  return std::move(one.front());
}

Result<std::vector<Task>> list_tasks(Connection& db, int64_t cutoff, Details details) {
  // Open tasks are listed whatever their age; done ones only from the cutoff on. The id settles
  // equal sort orders, which keeps the list stable between reads.
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT * FROM tasks\n"
                                                 "             WHERE status != 'done' OR completed_at >= ?1\n"
                                                 "             ORDER BY sort_order ASC, id ASC"));
  statement.bind(1, cutoff);
  std::vector<Task> tasks;
  DW_TRY(statement.each([&](sql::Row&) -> Status {
    DW_ASSIGN_OR_RETURN(auto task, row_to_task(statement));
    tasks.push_back(std::move(task));
    return {};
  }));
  if (details == Details::files_and_comments) DW_TRY(attach_details(db, tasks));
  return tasks;
}

namespace {

// What a new task takes beyond its title, bucket and project; everything else starts empty.
struct Origin {
  // The insert names this column, so the table's own default never applies and this one must be a
  // valid priority.
  std::string_view priority = "normal";
  std::optional<int64_t> estimate_minutes{};
  std::optional<int64_t> routine_id{};
};

// Adds a task after every existing one (whatever its bucket or status) and logs it; answers its id.
Result<int64_t> add_task(Connection& db, std::string_view title, std::string_view bucket,
                         std::optional<std::string_view> project, const Origin& origin, int64_t now) {
  // The name is judged after trimming: one of blanks only is refused, and surrounding blanks don't
  // count towards the cap.
  std::string_view trimmed = text::trim(title);
  if (trimmed.empty()) return fail("Give the task a name.");
  DW_TRY(check_length(TextField::title, trimmed));
  DW_TRY(check_bucket(bucket));
  std::string_view trimmed_project = project ? text::trim(*project) : std::string_view();
  DW_TRY(check_length(TextField::project, trimmed_project));

  // An empty table gives 1, and a highest order of 7.5 gives 8.5.
  DW_ASSIGN_OR_RETURN(auto next, db.prepare("SELECT COALESCE(MAX(sort_order), 0) + 1 AS next FROM tasks"));
  DW_TRY(next.one());
  sql::Row next_row = next.row();
  double sort_order = next_row.f64("next");
  DW_TRY(next_row.status());
  // Ends the read of the table before the insert writes to it.
  next.reset();

  DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO tasks (title, bucket, project, sort_order, created_at, "
                                              "updated_at, priority, estimate_minutes, routine_id) "
                                              "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8)"));
  insert.bind(1, trimmed)
      .bind(2, bucket)
      .bind(3, trimmed_project)
      .bind(4, sort_order)
      .bind(5, now)
      .bind(6, origin.priority)
      .bind(7, origin.estimate_minutes)
      .bind(8, origin.routine_id);
  DW_TRY(insert.run());
  // Read before log() is called, since another insert on this connection would replace the value.
  int64_t id = db.last_insert_rowid();
  DW_TRY(log(db, id, "Added " + in_quotes(trimmed)));
  return id;
}

Result<Task> update_task_at(Connection& db, int64_t id, const TaskPatch& patch, int64_t now) {
  // The task as it was before the patch decides below whether the status really changes and
  // whether a timer has to stop.
  auto old = load_task(db, id);
  if (!old) return old;
  // Refused before anything is written.
  if (patch.title) DW_TRY(check_length(TextField::title, text::trim(*patch.title)));
  if (patch.notes) DW_TRY(check_length(TextField::notes, *patch.notes));
  if (patch.project) DW_TRY(check_length(TextField::project, text::trim(*patch.project)));
  // The outer optional says whether the patch touches the estimate, the inner one whether it has a
  // value: absent leaves it alone, present but empty clears it, and 0 is allowed.
  if (patch.estimate_minutes && *patch.estimate_minutes && **patch.estimate_minutes < 0) {
    return fail("The estimate can't be negative.");
  }

  if (patch.title) {
    std::string_view title = text::trim(*patch.title);
    if (title.empty()) return fail("Give the task a name.");
    DW_TRY(set_column(db, "UPDATE tasks SET title = ?1 WHERE id = ?2", title, id));
  }
  if (patch.notes) DW_TRY(set_column(db, "UPDATE tasks SET notes = ?1 WHERE id = ?2", *patch.notes, id));
  if (patch.priority) {
    DW_TRY(check_priority(*patch.priority));
    DW_TRY(set_column(db, "UPDATE tasks SET priority = ?1 WHERE id = ?2", *patch.priority, id));
  }
  if (patch.bucket) {
    DW_TRY(check_bucket(*patch.bucket));
    DW_TRY(set_column(db, "UPDATE tasks SET bucket = ?1 WHERE id = ?2", *patch.bucket, id));
  }
  if (patch.project) {
    DW_TRY(set_column(db, "UPDATE tasks SET project = ?1 WHERE id = ?2", text::trim(*patch.project), id));
  }
  if (patch.estimate_minutes) {
    DW_TRY(set_column(db, "UPDATE tasks SET estimate_minutes = ?1 WHERE id = ?2", *patch.estimate_minutes, id));
  }
  if (patch.due_at) DW_TRY(set_column(db, "UPDATE tasks SET due_at = ?1 WHERE id = ?2", *patch.due_at, id));
  if (patch.remind_at) {
    // Any change to the reminder also forgets that the old one was shown; otherwise
    // due_reminders() would skip the new time.
    DW_TRY(set_column(db, "UPDATE tasks SET remind_at = ?1, reminded_at = NULL WHERE id = ?2", *patch.remind_at, id));
  }
  if (patch.sort_order) {
    DW_TRY(set_column(db, "UPDATE tasks SET sort_order = ?1 WHERE id = ?2", *patch.sort_order, id));
  }
  if (patch.status) {
    const std::string& status = *patch.status;
    DW_TRY(check(status));
    // Setting the status a task already has changes nothing here, so a done task marked done again
    // keeps its original completion time and adds no log entry.
    if (status != old->status) {
      // Done means the work stopped, whatever status it was in: a timer started from a task's
      // row keeps its status (to do, waiting) and would otherwise run on for days.
      if (old->status == "in_progress" || status == "done") DW_TRY(stop_timer(db, *old, now));
      if (status == "in_progress") {
        DW_TRY(set_column(db, "UPDATE tasks SET timer_started_at = ?1 WHERE id = ?2", now, id));
      }
      DW_ASSIGN_OR_RETURN(auto statement, db.prepare("UPDATE tasks SET status = ?1, completed_at = ?2 WHERE id = ?3"));
      // Any status but done clears completed_at, so a reopened task drops out of
      // tasks_completed_in().
      statement.bind(1, status).bind(2, status == "done" ? std::optional<int64_t>(now) : std::nullopt).bind(3, id);
      DW_TRY(statement.run());
      DW_TRY(log(db, id, "Moved " + in_quotes(old->title) + " to " + std::string(status_label(status))));
    }
  }
  // Stamped even when the patch is empty or repeats the stored values.
  DW_TRY(set_column(db, "UPDATE tasks SET updated_at = ?1 WHERE id = ?2", now, id));
  return load_task(db, id);
}

}  // namespace

Result<Task> create_task(Connection& db, std::string_view title, std::optional<std::string_view> bucket,
                         std::optional<std::string_view> project) {
  return detail::stamped_write(db, [&](int64_t now) -> Result<Task> {
    // The task is read back within the same write, so the answer holds what was stored, defaults
    // and trimming included.
    DW_ASSIGN_OR_RETURN(auto id, add_task(db, title, bucket.value_or("today"), project, {}, now));
    return load_task(db, id);
  });
}

Result<int64_t> create_routine_task(Connection& db, const RoutineTask& task) {
  const Origin origin{
      .priority = task.priority, .estimate_minutes = task.estimate_minutes, .routine_id = task.routine_id};
  // Routine tasks go into the today bucket and pass the same checks as any other. Only the id is
  // answered, which spares reading the task back.
  return detail::stamped_write(
      db, [&](int64_t now) { return add_task(db, task.title, "today", task.project, origin, now); });
}

Result<Task> update_task(Connection& db, int64_t id, const TaskPatch& patch) {
  return detail::stamped_write(db, [&](int64_t now) { return update_task_at(db, id, patch, now); });
}

Status delete_task(Connection& db, int64_t id) {
  // Loaded first because the log entry needs the title after the row is gone.
  DW_ASSIGN_OR_RETURN(auto task, load_task(db, id));
  // Files and comments go before the task they refer to, by explicit statements, because SQLite
  // cascades only on connections that have foreign keys switched on. Time entries are left in
  // place, and tracked_spans() still reports them.
  for (const char* sql : {"DELETE FROM task_files WHERE task_id = ?1", "DELETE FROM task_comments WHERE task_id = ?1",
                          "DELETE FROM tasks WHERE id = ?1"}) {
    DW_ASSIGN_OR_RETURN(auto statement, db.prepare(sql));
    statement.bind(1, id);
    DW_TRY(statement.run());
  }
  // Logged without a task id, as the task no longer exists.
  return log(db, std::nullopt, "Deleted " + in_quotes(task.title));
}

Result<std::vector<Task>> tasks_completed_in(Connection& db, int64_t from, int64_t to) {
  // The start is included and the end is not, so a task completed exactly on the border of two
  // adjoining periods is counted in the later one only. Open tasks have no completed_at and fail
  // both comparisons.
  DW_ASSIGN_OR_RETURN(auto select, db.prepare("SELECT * FROM tasks WHERE completed_at >= ?1 AND completed_at < ?2 "
                                              "ORDER BY completed_at"));
  select.bind(1, from).bind(2, to);
  return read_tasks(db, select);
}

Result<int64_t> count_tasks_created_in(Connection& db, int64_t from, int64_t to) {
  // Uses the same half-open period as tasks_completed_in(). Deleted tasks have no row left and are
  // not counted.
  DW_ASSIGN_OR_RETURN(auto added,
                      db.prepare("SELECT COUNT(*) AS added FROM tasks WHERE created_at >= ?1 AND created_at < ?2"));
  added.bind(1, from).bind(2, to);
  DW_TRY(added.one());
  sql::Row row = added.row();
  const int64_t count = row.i64("added");
  DW_TRY(row.status());
  return count;
}

Result<std::vector<Task>> overdue_tasks(Connection& db, int64_t before) {
  // A task due exactly at `before` is not overdue yet. The status condition must keep matching the
  // one on the partial index idx_tasks_open_due, or SQLite can't use that index.
  DW_ASSIGN_OR_RETURN(auto select, db.prepare("SELECT * FROM tasks WHERE status != 'done' AND due_at IS NOT NULL AND "
                                              "due_at < ?1 ORDER BY due_at"));
  select.bind(1, before);
  return read_tasks(db, select);
}

// Answers finished entries and running timers that overlap the period, ordered by start. Spans
// come back whole, not cut to the period: for 100 to 200, an entry from 50 to 120 is returned as
// it is, while one from 60 to 100 only touches the start and is left out. A running timer ends at
// `now` and has entry id 0.
Result<std::vector<TrackedSpan>> tracked_spans(Connection& db, int64_t from, int64_t to, int64_t now) {
  DW_ASSIGN_OR_RETURN(
      auto spans,
      db.prepare(
          "SELECT e.task_id AS task_id, t.title AS title, t.project AS project, t.status AS status, "
          "e.started_at AS started, e.ended_at AS ended, 0 AS running, e.id AS entry_id "
          "FROM time_entries e LEFT JOIN tasks t ON t.id = e.task_id WHERE e.ended_at > ?1 AND e.started_at < ?2 "
          "UNION ALL "
          "SELECT id, title, project, status, timer_started_at, ?3, 1, 0 FROM tasks "
          "WHERE timer_started_at IS NOT NULL AND ?3 > ?1 AND timer_started_at < ?2 "
          "ORDER BY 5"));
  spans.bind(1, from).bind(2, to).bind(3, now);
  std::vector<TrackedSpan> out;
  DW_TRY(spans.each([&](sql::Row& row) {
    TrackedSpan& span = out.emplace_back();
    span.task_id = row.i64("task_id");
    // Empty when the entry's task has been deleted: the left join keeps the entry, so its time
    // still counts. Project and status are empty then too.
    span.title = row.opt_text("title");
    span.project = row.opt_text("project");
    span.start = row.i64("started");
    span.end = row.i64("ended");
    span.running = row.i64("running") != 0;
    span.status = row.opt_text("status");
    span.entry_id = row.i64("entry_id");
  }));
  return out;
}

}  // namespace dayweaver::plan
