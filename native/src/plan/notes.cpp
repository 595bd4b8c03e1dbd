// Comments, attached files and quick notes.
#include "plan/plan.h"
#include "plan/stamped.h"
#include "support/paths.h"
#include "support/text.h"

namespace dayweaver::plan {
namespace {

// Below kMaxTitleChars (500), so a title cut from a note is never refused for its length.
constexpr size_t kNoteTitleChars = 140;

// An unknown id is "Query returned no rows", as for every other missing record.
Status finish(Connection& db, int64_t note_id) {
  return detail::stamped_write(db, [&](int64_t now) -> Status {
    // There is no condition on done_at, so finishing a note a second time replaces its earlier
    // completion time.
    DW_ASSIGN_OR_RETURN(auto statement, db.prepare("UPDATE quick_notes SET done_at = ?1 WHERE id = ?2"));
    statement.bind(1, now).bind(2, note_id);
    DW_TRY(statement.run());
    // An UPDATE that matches no row still succeeds in SQLite, so the change count is what reveals
    // an unknown id.
    if (db.changes() == 0) return fail(sql::kNoRows);
    return {};
  });
}

// Fails with "Query returned no rows" unless the task exists: rows written for a task id that
// is not there would show up on the task that later gets that id.
Status require_task(Connection& db, int64_t task_id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT id FROM tasks WHERE id = ?1"));
  statement.bind(1, task_id);
  return statement.one();
}

}  // namespace

Result<Task> add_comment(Connection& db, int64_t task_id, std::string_view body) {
  std::string_view trimmed = text::trim(body);
  if (trimmed.empty()) return fail("Write something first.");
  // The length is checked after trimming, so surrounding blanks don't count towards the cap and
  // aren't stored.
  DW_TRY(check_length(TextField::comment, trimmed));
  return detail::stamped_write(db, [&](int64_t now) -> Result<Task> {
    DW_TRY(require_task(db, task_id));
    DW_ASSIGN_OR_RETURN(auto insert,
                        db.prepare("INSERT INTO task_comments (task_id, body, created_at) VALUES (?1, ?2, ?3)"));
    insert.bind(1, task_id).bind(2, trimmed).bind(3, now);
    DW_TRY(insert.run());
    return load_task(db, task_id);
  });
}

std::optional<std::string> file_name_of(std::string_view path) {
  // The last component, ignoring trailing separators and "." components; ".." has no name.
  std::string_view last;
  // Each step takes the text up to the next slash, and the last component worth keeping wins.
  // "/a/b/./" yields "", "a", "b", "." and "", so the answer is "b"; "a/.." ends with ".." and has
  // no name.
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(i, end - i);
    if (!component.empty() && component != ".") last = component;
    // After the final component this is one past the size, which ends the loop.
    i = end + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return text::lossy_utf8(last);
}

Result<Task> attach_file(Connection& db, int64_t task_id, std::string_view path) {
  // A path that is_whole_path refuses and one without a usable last component end in the same
  // error.
  auto name = is_whole_path(path) ? file_name_of(path) : std::nullopt;
  if (!name) return fail("That isn't a file.");
  DW_TRY(check_length(TextField::path, path));
  return detail::stamped_write(db, [&](int64_t now) -> Result<Task> {
    DW_TRY(require_task(db, task_id));
    // OR IGNORE skips a row that would break a uniqueness constraint instead of failing, so a link
    // already there keeps its own name and added_at.
    DW_ASSIGN_OR_RETURN(
        auto insert,
        db.prepare("INSERT OR IGNORE INTO task_files (task_id, path, name, added_at) VALUES (?1, ?2, ?3, ?4)"));
    insert.bind(1, task_id).bind(2, path).bind(3, *name).bind(4, now);
    DW_TRY(insert.run());
    DW_TRY(log(db, task_id, "Attached " + *name));
    return load_task(db, task_id);
  });
}

Result<Task> detach_file(Connection& db, int64_t task_id, int64_t file_id) {
  // Both ids must match, so a file id belonging to another task deletes nothing. That is no error:
  // the task is answered as it stands.
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("DELETE FROM task_files WHERE id = ?1 AND task_id = ?2"));
  statement.bind(1, file_id).bind(2, task_id);
  DW_TRY(statement.run());
  return load_task(db, task_id);
}

Result<std::vector<QuickNote>> list_notes(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto statement,
                      db.prepare("SELECT id, body, created_at, done_at FROM quick_notes WHERE done_at IS NULL "
                                 "ORDER BY created_at DESC LIMIT 200"));
  std::vector<QuickNote> notes;
  DW_TRY(statement.each([&](sql::Row& row) {
    QuickNote& note = notes.emplace_back();
    note.id = row.i64("id");
    note.body = row.text("body");
    note.created_at = row.i64("created_at");
    note.done_at = row.opt_i64("done_at");
  }));
  return notes;
}

Status create_note(Connection& db, std::string_view body) {
  std::string_view trimmed = text::trim(body);
  if (trimmed.empty()) return fail("Write something first.");
  DW_TRY(check_length(TextField::note, trimmed));
  return detail::stamped_write(db, [&](int64_t now) -> Status {
    DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO quick_notes (body, created_at) VALUES (?1, ?2)"));
    insert.bind(1, trimmed).bind(2, now);
    return insert.run();
  });
}

Result<std::vector<QuickNote>> add_note(Connection& db, std::string_view body) {
  // The note is stored before the list is read, so an error from the list does not mean the note
  // was lost; adding it again would store it twice.
  DW_TRY(create_note(db, body));
  return list_notes(db);
}

Result<std::vector<QuickNote>> finish_note(Connection& db, int64_t id) {
  DW_TRY(finish(db, id));
  return list_notes(db);
}

// The steps run in a deliberate order: create the task, copy the body into it, then finish the
// note. A failure before the last step leaves the note open with its text intact.
Result<Task> note_to_task(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto select, db.prepare("SELECT body FROM quick_notes WHERE id = ?1"));
  select.bind(1, id);
  DW_TRY(select.one());
  sql::Row row = select.row();
  std::string body = row.text("body");
  DW_TRY(row.status());
  // The body has been copied out by now, so the SELECT can be reset, ending its read before the
  // writes below use the same connection.
  select.reset();

  std::string_view first_line = body;
  if (size_t newline = first_line.find('\n'); newline != std::string_view::npos) {
    first_line = first_line.substr(0, newline);
    // A carriage return is dropped only when it came just before the newline: "Call back\r\nabout
    // Friday" gives "Call back".
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  }
  // The title is a view into the note's body, so that string must stay alive and unchanged until
  // the last use below.
  std::string_view title = text::first_chars(first_line, kNoteTitleChars);

  auto task = create_task(db, title, "today", std::nullopt);
  if (!task) return task;
  // The notes stay empty when the title already holds the whole text. Otherwise the full body is
  // kept, first line included: a single line of 200 characters gives a title of 140 and notes of
  // all 200.
  if (text::trim(body) != text::trim(title)) {
    DW_ASSIGN_OR_RETURN(auto notes, db.prepare("UPDATE tasks SET notes = ?1 WHERE id = ?2"));
    notes.bind(1, body).bind(2, task->id);
    DW_TRY(notes.run());
  }
  DW_TRY(finish(db, id));
  // The task is loaded again because the copy from create_task predates the notes written above.
  return load_task(db, task->id);
}

}  // namespace dayweaver::plan
