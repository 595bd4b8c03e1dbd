// The import run, and the tasks and the workspace's file list of the older organizer.
#include <fcntl.h>

#include <cstring>

#include "legacy/legacy.h"
#include "legacy/reading.h"
#include "legacy/run.h"
#include "plan/journal.h"
#include "plan/plan.h"
#include "support/files.h"
#include "support/text.h"

namespace dayweaver::legacy {
namespace fs = std::filesystem;
using namespace detail;

namespace {

// An imported task keeps the first this many characters of its title, well within the plan's
// cap: the older organizer's titles ran long where its own views cut them.
constexpr size_t kKeptTitleChars = 300;

// The whole file, opened read-only: the older workspace is never written to.
Result<std::string> read_whole_file(const fs::path& path) {
  DW_ASSIGN_OR_RETURN(files::Fd fd, files::open(path, O_RDONLY | O_NOCTTY));
  return files::read_all(fd.get());
}

// Accepts every event and keeps the reader's first error: checks a text without a tree.
struct Checker : nlohmann::json_sax<json> {
  std::optional<std::string> error;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
    error = std::string(without_library_tag(failure.what()));
    return false;
  }
};

// The JSON reader's description of what is wrong with `text`, if anything.
std::optional<std::string> json_error(std::string_view text) {
  Checker checker;
  json::sax_parse(text, &checker);
  return checker.error;
}

// The folder two levels above the data file (the one holding "metadata"), or an empty path.
fs::path workspace_of(const fs::path& data_file) {
  fs::path at = data_file;
  for (int level = 0; level < 2; ++level) {
    if (!at.has_relative_path()) return {};
    at = at.parent_path();
  }
  return at;
}

std::string_view task_status(std::string_view text) {
  if (text == "Done" || text == "Closed") return "done";
  if (text == "In Progress") return "in_progress";
  if (text == "Waiting" || text == "Waiting/Blocked") return "waiting";
  return "todo";
}

std::string_view task_priority(std::string_view text) {
  if (text == "P1") return "high";
  if (text == "P3") return "low";
  return "normal";
}

std::string_view task_bucket(std::string_view text) {
  if (text == "today") return "today";
  if (text == "this-week") return "this_week";
  if (text == "next-week") return "next_week";
  return "backlog";
}

// The start of the first session still open; nothing when that session's start is unreadable.
std::optional<int64_t> running_since(const json* sessions) {
  if (sessions == nullptr) return std::nullopt;
  for (const json& session : *sessions) {
    if (text_of(session, "endedAt").empty() && text_of(session, "end").empty()) {
      return parse_time(text_of(session, "startedAt", "start"));
    }
  }
  return std::nullopt;
}

Status insert_comment(Run& run, int64_t task_id, std::string_view body, int64_t created_at) {
  return plan::insert_comment(run.db, task_id, plan::fit(plan::TextField::comment, body), created_at);
}

}  // namespace

namespace detail {

Status import_task(Run& run, const json& task) {
  std::string_view id = text_of(task, "id");
  if (id.empty()) {
    ++run.summary.skipped;
    return {};
  }
  const std::string external = external_id(id);
  DW_ASSIGN_OR_RETURN(auto known, plan::task_with_external_id(run.db, external));
  if (known) {
    ++run.summary.skipped;
    return {};
  }

  const int64_t created_at = time_of(task, "createdAt").value_or(run.now);
  const int64_t updated_at = time_of(task, "updatedAt").value_or(created_at);
  const std::string_view status = task_status(text_of(task, "status"));
  std::optional<int64_t> completed_at;
  if (status == "done") completed_at = time_of(task, "completedAt").value_or(updated_at);

  std::string notes(text_of(task, "notes"));
  auto add_part = [&](std::string_view label, std::string_view value) {
    if (value.empty()) return;
    if (!notes.empty()) notes += "\n\n";
    notes += label;
    notes += value;
  };
  add_part("Next step: ", text_of(task, "nextStep"));
  add_part("Owner: ", text_of(task, "owner", "responsiblePerson"));

  plan::Task record;
  record.due_at = due_at_five(text_of(task, "dueDate", "deadline"));
  // A present "estimateMinutes" decides even when it holds nothing usable.
  record.estimate_minutes = number_of(task, task.contains("estimateMinutes") ? "estimateMinutes" : "estimatedMinutes");
  if (record.estimate_minutes && *record.estimate_minutes < 1) record.estimate_minutes.reset();

  const json* sessions = array_of(task, "workSessions");
  record.timer_started_at = status == "in_progress" ? running_since(sessions) : std::nullopt;
  record.tracked_seconds = saturating_mul(number_of(task, "actualMinutes").value_or(0), 60);
  std::string_view title = text_of(task, "title", "action");
  if (title.empty()) title = "Untitled task";
  record.title = text::first_chars(title, kKeptTitleChars);
  run.sort_base += 1;
  record.notes = plan::fit(plan::TextField::notes, notes);
  record.status = status;
  record.priority = task_priority(text_of(task, "priority"));
  record.bucket = task_bucket(text_of(task, "sprintBucket", "sprint", "bucket"));
  record.sort_order = run.sort_base;
  record.created_at = created_at;
  record.updated_at = updated_at;
  record.completed_at = completed_at;
  DW_ASSIGN_OR_RETURN(const int64_t task_id, plan::insert_task(run.db, record, std::nullopt, external));

  if (sessions != nullptr) {
    for (const json& session : *sessions) {
      auto start = parse_time(text_of(session, "startedAt", "start"));
      auto end = parse_time(text_of(session, "endedAt", "end"));
      if (!start || !end || *start >= *end) continue;
      DW_TRY(plan::add_time_entry(run.db, task_id, *start, *end));
    }
  }
  if (const json* comments = array_of(task, "comments")) {
    for (const json& comment : *comments) {
      std::string_view body = text_of(comment, "text");
      if (body.empty()) continue;
      DW_TRY(insert_comment(run, task_id, body, time_of(comment, "createdAt").value_or(created_at)));
    }
  }
  if (const json* entries = array_of(task, "timeEntries")) {
    // Logged time becomes a comment only: it adds no time entry and no tracked time.
    for (const json& entry : *entries) {
      auto minutes = number_of(entry, "minutes");
      if (!minutes || *minutes < 1) continue;
      std::string body = "Logged " + std::to_string(*minutes) + " min";
      if (auto note = text_of(entry, "note"); !note.empty()) body.append(": ").append(note);
      DW_TRY(insert_comment(run, task_id, body, time_of(entry, "createdAt").value_or(created_at)));
    }
  }
  if (const json* materials = array_of(task, "materials")) {
    for (const json& material : *materials) {
      std::string_view path = text_of(material, "path");
      if (path.empty()) continue;
      auto full = resolve(run.workspace, path);
      if (!full) continue;
      DW_ASSIGN_OR_RETURN(auto added,
                          plan::link_file(run.db, task_id, *full, time_of(material, "addedAt").value_or(created_at)));
      if (added) ++run.summary.files;
    }
  }
  ++run.summary.tasks;
  return {};
}

Status import_file(Run& run, const json& file) {
  std::string_view linked = text_of(file, "linkedTaskId");
  std::string_view path = text_of(file, "workspacePath");
  if (linked.empty() || path.empty()) return {};
  DW_ASSIGN_OR_RETURN(auto task_id, plan::task_with_external_id(run.db, external_id(linked)));
  if (!task_id) return {};  // the task is in neither this run nor an earlier one
  auto full = resolve(run.workspace, path);
  if (!full) return {};  // outside the workspace: passed over like an unknown task
  DW_ASSIGN_OR_RETURN(auto added,
                      plan::link_file(run.db, *task_id, *full, time_of(file, "importedAt").value_or(run.now)));
  if (added) ++run.summary.files;
  return {};
}

Result<ImportSummary> run_sections(sql::Connection& db, const Sections& sections, const fs::path& workspace,
                                   int64_t now) {
  Run run{.db = db, .workspace = workspace, .now = now};
  DW_ASSIGN_OR_RETURN(run.sort_base, plan::highest_sort_order(db));
  // Tasks, events and notes go from last to first, so the file's first item ends up on top
  // of the imported ones (highest sort order, newest note id).
  DW_TRY(sections.tasks.each(true, [&](const json& task) { return import_task(run, task); }));
  DW_TRY(sections.files.each(false, [&](const json& file) { return import_file(run, file); }));
  DW_TRY(sections.events.each(true, [&](const json& event) { return import_event(run, event); }));
  DW_TRY(sections.dumps.each(true, [&](const json& note) { return import_note(run, note); }));
  DW_TRY(sections.routines.each(false, [&](const json& routine) { return import_routine(run, routine); }));

  const ImportSummary& s = run.summary;
  if (s.tasks + s.events + s.notes + s.routines > 0) {
    DW_TRY(plan::log(db, std::nullopt,
                     "Brought in " + std::to_string(s.tasks) + " tasks, " + std::to_string(s.events) + " events, " +
                         std::to_string(s.notes) + " notes and " + std::to_string(s.routines) +
                         " routines from Dayweaver"));
  }
  return run.summary;
}

Result<ImportSummary> import_into(sql::Connection& db, const json& data, const fs::path& workspace, int64_t now) {
  const json* settings = nullptr;
  if (data.is_object()) {
    if (auto found = data.find("settings"); found != data.end()) settings = &*found;
  }
  const Sections sections{
      .tasks = {.array = array_of(data, "tasks")},
      .files = {.array = array_of(data, "files")},
      .events = {.array = array_of(data, "events")},
      .dumps = {.array = array_of(data, "dumps")},
      .routines = {.array = settings ? array_of(*settings, "routines") : nullptr},
  };
  return run_sections(db, sections, workspace, now);
}

}  // namespace detail

Result<ImportSummary> import_database(sql::Connection& db, const fs::path& path, int64_t now) {
  auto contents = read_whole_file(path);
  if (!contents) return fail("Couldn't read the Dayweaver data: " + contents.error());
  return import_text(db, *contents, path, now);
}

Result<ImportSummary> import_text(sql::Connection& db, std::string_view text, const fs::path& data_file, int64_t now) {
  if (!text::is_valid_utf8(text)) return fail("Couldn't read the Dayweaver data: the file isn't valid UTF-8 text");
  // The whole text is checked first, without building it as a tree, so a broken file fails
  // before anything is written; the sections are then read one element at a time.
  if (auto invalid = json_error(text)) return fail("The Dayweaver data file isn't valid: " + *invalid);
  const Layout layout = layout_of(text);
  const Sections sections{
      .tasks = {.texts = &layout.tasks},
      .files = {.texts = &layout.files},
      .events = {.texts = &layout.events},
      .dumps = {.texts = &layout.dumps},
      .routines = {.texts = &layout.routines},
  };

  DW_ASSIGN_OR_RETURN(auto change, plan::Change::begin(db, plan::kFromImport));
  auto summary = run_sections(db, sections, workspace_of(data_file), now);
  if (!summary) return summary;
  DW_TRY(plan::set_meta_value(db, kImportedAtKey, std::to_string(now)));
  DW_TRY(change.commit());
  return summary;
}

}  // namespace dayweaver::legacy
