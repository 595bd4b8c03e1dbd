// The tool table: each tool once, with its description, input schema, read-only flag and
// handler. "tools/list" and "tools/call" both read it.
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <map>

#include "mcp/mcp.h"
#include "mcp/tools.h"
#include "mcp/wire.h"
#include "plan/damage.h"
#include "plan/plan.h"
#include "reports/reports.h"
#include "routines/routines.h"
#include "support/clock.h"
#include "support/local_time.h"
#include "support/text.h"

namespace dayweaver::mcp::detail {
namespace {

using sql::Connection;
using Handler = Result<std::string> (*)(Connection& db, const Args& args);

// One row of the table. `effect` does more than fill in the hints for the client: `call_tool` uses
// it to decide whether a call is journalled and whether a damaged plan refuses it. A tool that
// writes must therefore never be marked `reads`.
struct Tool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  json properties;
  // Only told to the client. `check_declared` looks for unknown arguments, not for absent ones, so
  // each handler has to refuse a missing argument itself.
  std::vector<std::string_view> required;
  Effect effect;
  Handler run;
  bool read_only() const { return effect == Effect::reads; }
};

// Used for the look-back over finished tasks, where a day may be a plain 24 hours. Report periods
// go by local midnights instead.
constexpr int64_t kDay = 86'400;
// About the length of one brief summary in the task list, notes included.
constexpr size_t kBriefSummaryBytes = 400;

// ---- Schemas ----

json text_schema() { return {{"type", "string"}}; }
json integer_schema() { return {{"type", "integer"}}; }

// The allowed words come from the plan's own lists, so a word added there shows up in the schemas
// without a change here.
json words_schema(std::span<const std::string_view> words) {
  json values = json::array();
  for (std::string_view word : words) values.push_back(word);
  return {{"type", "string"}, {"enum", std::move(values)}};
}
json bucket_schema() {
  json schema = words_schema(plan::kBuckets);
  schema["description"] = "When: " + list_of_words(plan::kBuckets, " or ");
  return schema;
}
json status_schema() { return words_schema(plan::kStatuses); }
json priority_schema() { return words_schema(plan::kPriorities); }

// `create_task` is declared without "status", and `check_declared` then refuses that argument by
// name. This matters because `patch_from` would read a status, but `needs_update` does not look at
// it.
json task_fields(bool with_status) {
  json fields = {
      {"title", text_schema()},
      {"notes", text_schema()},
      {"priority", priority_schema()},
      {"bucket", bucket_schema()},
      {"project", text_schema()},
      {"due_date", {{"type", "string"}, {"description", "YYYY-MM-DD, local. Empty string clears it."}}},
      {"estimate_minutes", {{"type", {"integer", "null"}}, {"minimum", 0}}},
      {"remind_at", {{"type", "string"}, {"description", "YYYY-MM-DDTHH:MM, local. Empty string clears it."}}},
  };
  if (with_status) fields["status"] = status_schema();
  return fields;
}

json id_only() { return {{"id", integer_schema()}}; }

// ---- What the tools answer (their structured content) ----
// Open objects: a client may rely on the members listed, and new members may come.

json typed(std::initializer_list<const char*> types) {
  json list = json::array();
  for (const char* type : types) list.push_back(type);
  // One type is written as a plain string and several as a list: "integer" alone, but ["string",
  // "null"] for a member that may be null.
  return {{"type", list.size() == 1 ? list[0] : list}};
}
json array_of(json items) { return {{"type", "array"}, {"items", std::move(items)}}; }
// Every property passed in is marked as required. A member that is sometimes left out has to be
// added to the finished schema afterwards, as is done for "notes", "more" and "csv".
json object_with(json properties) {
  json required = json::array();
  // The names are collected first because the return below moves `properties` away.
  for (const auto& [key, schema] : properties.items()) required.push_back(key);
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// Describes what `append_task_summary` writes. The two must change together, or a client that
// checks answers against the schema will reject them.
json task_output(bool detailed) {
  json properties = {
      {"id", typed({"integer"})},
      {"title", typed({"string"})},
      {"status", status_schema()},
      {"priority", priority_schema()},
      {"bucket", words_schema(plan::kBuckets)},
      {"project", typed({"string"})},
      {"due_date", typed({"string", "null"})},
      {"remind_at", typed({"string", "null"})},
      {"completed", typed({"string", "null"})},
      {"estimate_minutes", typed({"integer", "null"})},
      {"tracked_minutes", typed({"integer"})},
      {"timer_running", typed({"boolean"})},
      {"from_routine", typed({"boolean"})},
  };
  if (detailed) {
    properties["notes"] = typed({"string"});
    properties["files"] = array_of(
        object_with({{"name", typed({"string"})}, {"path", typed({"string"})}, {"exists", typed({"boolean"})}}));
    properties["updates"] = array_of(object_with({{"at", typed({"string"})}, {"body", typed({"string"})}}));
  }
  json schema = object_with(std::move(properties));
  // A brief summary carries the start of the notes, and only when there are notes.
  if (!detailed) schema["properties"]["notes"] = typed({"string"});
  return schema;
}

json task_list_output() {
  json schema = object_with(
      {{"count", typed({"integer"})}, {"tasks", array_of(task_output(false))}, {"today", typed({"string"})}});
  // Not required, since `task_list_answer` writes it only for a page.
  schema["properties"]["more"] = typed({"integer"});
  return schema;
}

// The keys are dates or project names that cannot be listed beforehand, so only the type of the
// values is declared.
json minutes_by_key() { return {{"type", "object"}, {"additionalProperties", typed({"integer"})}}; }

// Chosen by name, with the report as the fallthrough. A new tool needs a branch of its own here,
// else it is announced with the shape of `time_report`.
json output_schema(std::string_view tool) {
  if (tool == "list_tasks") return task_list_output();
  if (tool == "get_task" || tool == "add_task_update") return task_output(true);
  if (tool == "create_task" || tool == "update_task" || tool == "complete_task" || tool == "start_or_stop_timer") {
    return task_output(false);
  }
  if (tool == "list_notes") {
    return object_with(
        {{"notes", array_of(object_with(
                       {{"id", typed({"integer"})}, {"body", typed({"string"})}, {"created", typed({"string"})}}))}});
  }
  if (tool == "add_note") return object_with({{"added", typed({"string"})}});
  if (tool == "list_routines") {
    return object_with({{"routines", array_of(object_with({{"id", typed({"integer", "null"})},
                                                           {"title", typed({"string"})},
                                                           {"project", typed({"string"})},
                                                           {"priority", priority_schema()},
                                                           {"active", typed({"boolean"})},
                                                           {"days", array_of(typed({"string"}))},
                                                           {"remind_at", typed({"string", "null"})},
                                                           {"estimate_minutes", typed({"integer", "null"})}}))}});
  }
  // time_report; the period's entries as CSV text too when asked for
  json report = object_with({{"from_date", typed({"string"})},
                             {"to_date", typed({"string"})},
                             {"done", array_of(task_output(false))},
                             {"overdue", array_of(task_output(false))},
                             {"tasks_added", typed({"integer"})},
                             {"tracked_minutes_total", typed({"integer"})},
                             {"tracked_minutes_by_day", minutes_by_key()},
                             {"tracked_minutes_by_project", minutes_by_key()},
                             {"estimates", typed({"object"})}});
  report["properties"]["csv"] = typed({"string"});
  return report;
}

// ---- Shared argument readers ----

Result<int64_t> task_id(const Args& args) {
  // An id is a must for the tools that call this. Without one they stop before touching the plan.
  auto id = args.integer("id");
  if (!id) return fail("id is needed.");
  return *id;
}

// Whether a patch touches a field that creating a task does not set by itself.
bool needs_update(const plan::TaskPatch& patch) {
  // Title, bucket and project are absent from the test because `create_task` hands them to the
  // plan directly. A field given only to be cleared counts as touched too, since its outer
  // optional is set.
  return patch.notes || patch.priority || patch.estimate_minutes || patch.due_at || patch.remind_at;
}

// Compares byte by byte and folds only A to Z: "Work" matches "work", but accented letters that
// differ in case do not match.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Tools that build their result as a value answer its text.
std::string text_of(const json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

// Passes a failure on unchanged, so handlers can wrap a plan call without checking it themselves.
Result<std::string> brief(Result<plan::Task> task) {
  if (!task) return fail(std::move(task).error());
  return task_answer(*task, false);
}

// A list of brief summaries, written into `out`.
void append_briefs(std::string& out, std::span<const plan::Task* const> tasks) {
  // An empty list still gives "[]", so the member is an array in any case.
  out += '[';
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (i) out += ',';
    append_task_summary(out, *tasks[i], false);
  }
  out += ']';
}

// ---- Handlers ----

Result<std::string> list_tasks(Connection& db, const Args& args) {
  // Filters are read before the list: one of the wrong type is refused, not taken as absent.
  DW_ASSIGN_OR_RETURN(auto bucket, args.optional_string("bucket"));
  DW_ASSIGN_OR_RETURN(auto status, args.optional_string("status"));
  DW_ASSIGN_OR_RETURN(auto project, args.optional_string("project"));
  DW_ASSIGN_OR_RETURN(auto done_days, args.optional_integer("include_done_days"));
  DW_ASSIGN_OR_RETURN(auto limit, args.optional_integer("limit"));
  DW_ASSIGN_OR_RETURN(auto offset, args.optional_integer("offset"));
  // Refused rather than clamped, unlike a negative number of days below, which counts as 0. The
  // check on the offset also makes its later cast to an unsigned type valid.
  if (limit && *limit < 1) return fail(args.invalid("limit", "a page holds at least 1 task"));
  if (offset && *offset < 0) return fail(args.invalid("offset", "the first task is at offset 0"));
  const int64_t days = std::max<int64_t>(done_days.value_or(0), 0);
  const int64_t now = now_ts();
  // With no days asked for, the bound is the latest instant there is, so no finished task is
  // recent enough. With 7 days it becomes now minus 604,800 seconds.
  int64_t since = std::numeric_limits<int64_t>::max();
  if (days > 0) {
    // A span longer than the calendar can hold reaches back to the earliest instant.
    int64_t span = 0;
    // The subtraction runs only when the product fits. Either overflow leaves a wrapped number
    // behind, which the next line replaces.
    if (__builtin_mul_overflow(days, kDay, &span) || __builtin_sub_overflow(now, span, &since)) {
      since = std::numeric_limits<int64_t>::min();
    }
  }
  // Brief summaries show neither files nor updates.
  DW_ASSIGN_OR_RETURN(auto tasks, plan::list_tasks(db, since, plan::Details::none));

  // Pointers into `tasks`, which saves copying the records. That list must neither change nor go
  // away until the answer text is built.
  std::vector<const plan::Task*> kept;
  kept.reserve(tasks.size());
  for (const auto& task : tasks) {
    // The given filters must all match. Bucket and status are compared exactly, so a word the plan
    // does not know gives an empty list and not an error.
    if (bucket && task.bucket != *bucket) continue;
    if (status && task.status != *status) continue;
    if (project && !same_ignoring_ascii_case(task.project, *project)) continue;
    kept.push_back(&task);
  }
  // Without paging the answer has no "more" at all; once either argument is given it is there,
  // even when it is 0.
  if (!limit && !offset) return task_list_answer(kept, now);
  // One page, and how many are left after it, for a client that reads a long plan in parts.
  const size_t from = std::min(static_cast<size_t>(offset.value_or(0)), kept.size());
  // Cannot run past the end, because `from` is already capped at the size. Of 10 tasks, offset 4
  // and limit 5 give 5 tasks and 1 more; offset 8 and limit 5 give 2 and 0 more; offset 20 gives
  // an empty page.
  const size_t count =
      std::min(static_cast<size_t>(limit.value_or(std::numeric_limits<int64_t>::max())), kept.size() - from);
  return task_list_answer(std::span(kept).subspan(from, count), now, kept.size() - from - count);
}

Result<std::string> get_task(Connection& db, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, task_id(args));
  DW_ASSIGN_OR_RETURN(auto task, plan::load_task(db, id));
  return task_answer(task, true);
}

Result<std::string> create_task(Connection& db, const Args& args) {
  auto title = args.string("title");
  if (!title) return fail("A title is needed.");
  DW_ASSIGN_OR_RETURN(auto bucket, args.optional_string("bucket"));
  DW_ASSIGN_OR_RETURN(auto project, args.optional_string("project"));
  // All arguments are read before anything is created, so a malformed date is refused without a
  // write.
  DW_ASSIGN_OR_RETURN(auto patch, patch_from(args));
  // Created and set in the tool's one change: a refused field leaves no task behind, so a
  // client that tries again does not make two.
  DW_ASSIGN_OR_RETURN(auto created, plan::create_task(db, *title, bucket, project));
  // The task as created is already the full answer when no other field was given, which spares a
  // second write.
  if (!needs_update(patch)) return task_answer(created, false);
  return brief(plan::update_task(db, created.id, patch));
}

Result<std::string> update_task(Connection& db, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, task_id(args));
  DW_ASSIGN_OR_RETURN(auto patch, patch_from(args));
  return brief(plan::update_task(db, id, patch));
}

Result<std::string> complete_task(Connection& db, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, task_id(args));
  // Sets the status and no other field, so the rest of the patch reads as not given.
  return brief(plan::update_task(db, id, plan::TaskPatch{.status = "done"}));
}

Result<std::string> add_task_update(Connection& db, const Args& args) {
  auto body = args.string("body");
  if (!body) return fail("Write the update in body.");
  DW_ASSIGN_OR_RETURN(auto id, task_id(args));
  // An unknown id is named before a blank body is refused: the model fixes the id first.
  if (auto task = plan::load_task(db, id); !task) return fail(std::move(task).error());
  DW_ASSIGN_OR_RETURN(auto task, plan::add_comment(db, id, *body));
  return task_answer(task, true);
}

Result<std::string> start_or_stop_timer(Connection& db, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, task_id(args));
  // Each call turns the timer over, so repeating a call whose answer got lost undoes it.
  return brief(plan::toggle_timer(db, id));
}

Result<std::string> list_notes(Connection& db, const Args&) {
  DW_ASSIGN_OR_RETURN(auto notes, plan::list_notes(db));
  json out = json::array();
  for (const auto& note : notes) {
    out.push_back({{"id", note.id}, {"body", note.body}, {"created", local_datetime_text(note.created_at)}});
  }
  return text_of(json{{"notes", std::move(out)}});
}

// Answers the note as kept rather than the whole list of notes the page's command answers; a
// missing or blank body is named in the model's terms.
Result<std::string> add_note(Connection& db, const Args& args) {
  auto body = args.string("body");
  // A missing body and a blank one both end up as an empty view and share one refusal. Otherwise
  // this points into the text that `body` gives, so `body` must stay in scope until the answer is
  // made.
  std::string_view trimmed = body ? text::trim(*body) : std::string_view();
  if (trimmed.empty()) return fail("Write the note in body.");
  DW_TRY(plan::create_note(db, trimmed));
  return note_answer(trimmed);
}

std::string_view weekday_name(uint8_t day) {
  // Days count from Sunday as 0. A number past 6 gives "?" instead of reading beyond the array.
  static constexpr std::string_view names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return day < 7 ? names[day] : "?";
}

Result<std::string> list_routines(Connection& db, const Args&) {
  DW_ASSIGN_OR_RETURN(auto routines, routines::list_routines(db));
  json out = json::array();
  for (const auto& routine : routines) {
    json days = json::array();
    for (uint8_t day : routine.days) days.push_back(weekday_name(day));
    json remind = nullptr;
    if (routine.remind_minute) {
      // Sized for any stored value, not just for a time of day: two 64-bit numbers of up to 20
      // characters, the colon and the terminating zero need 42. A usual value such as 545 gives
      // "09:05".
      char hh_mm[48];
      std::snprintf(hh_mm, sizeof hh_mm, "%02" PRId64 ":%02" PRId64, *routine.remind_minute / 60,
                    *routine.remind_minute % 60);
      remind = hh_mm;
    }
    out.push_back({{"id", routine.id ? json(*routine.id) : json(nullptr)},
                   {"title", routine.title},
                   {"project", routine.project},
                   {"priority", routine.priority},
                   {"active", routine.active},
                   {"days", std::move(days)},
                   {"remind_at", std::move(remind)},
                   {"estimate_minutes", routine.estimate_minutes ? json(*routine.estimate_minutes) : json(nullptr)}});
  }
  return text_of(json{{"routines", std::move(out)}});
}

Result<std::string> time_report(Connection& db, const Args& args) {
  auto from_text = args.string("from_date");
  if (!from_text) return fail("from_date is needed.");
  DW_ASSIGN_OR_RETURN(auto from, day_start(*from_text));
  auto to_text = args.string("to_date");
  if (!to_text) return fail("to_date is needed.");
  // Only the check counts here, the instant is dropped. It ensures that the same trimmed text
  // parses again on the next line, where the date is used without a test.
  DW_TRY(day_start(*to_text));
  // The period ends where the day after to_date starts: a local day is not always 24 hours.
  const int64_t end = local_time::local_midnight(local_time::Date::parse_iso(text::trim(*to_text))->plus_days(1));
  // The same date twice is a valid period of one day, as `end` is then the following midnight. The
  // dates are the wrong way round only when `end` does not lie after `from`.
  if (from >= end) return fail("to_date must be on or after from_date.");

  DW_ASSIGN_OR_RETURN(auto report, reports::build_report(db, from, end, now_ts()));
  // A csv that is no boolean counts as not asked, as the other tools read what they don't need.
  if (auto asked = args.optional_boolean("csv"); asked && asked->value_or(false)) {
    // Takes the same bounds as the report, so the rows and the sums cover one period.
    DW_ASSIGN_OR_RETURN(auto csv, reports::entries_csv(db, from, end));
    return report_answer(report, csv);
  }
  return report_answer(report);
}

// ---- The table ----

const std::vector<Tool>& tools() {
  // Built on the first call and kept for the life of the process, so references to its rows stay
  // valid. The order here is the order in which clients see the tools.
  static const std::vector<Tool> table = {
      {"list_tasks",
       "List tasks",
       "List open tasks (and optionally recently finished ones), with status, priority, bucket, project, due "
       "date, estimate and tracked time.",
       {{"bucket", bucket_schema()},
        {"status", status_schema()},
        {"project", text_schema()},
        {"include_done_days",
         {{"type", "integer"},
          {"minimum", 0},
          {"description", "Also list tasks finished in the last N days. Default 0."}}},
        {"limit",
         {{"type", "integer"},
          {"minimum", 1},
          {"description", "At most this many tasks; the answer's \"more\" says how many follow. Default: all."}}},
        {"offset",
         {{"type", "integer"}, {"minimum", 0}, {"description", "Skip this many tasks first (with limit, to page)."}}}},
       {},
       Effect::reads,
       list_tasks},
      {"get_task",
       "Get a task",
       "One task with its notes, attached files and updates.",
       id_only(),
       {"id"},
       Effect::reads,
       get_task},
      {"create_task",
       "Create a task",
       "Add a task. Bucket defaults to today.",
       task_fields(false),
       {"title"},
       Effect::adds,
       create_task},
      {"update_task",
       "Update a task",
       "Change any fields of a task. Only the fields given change.",
       [] {
         // The fields of a new task plus the status and the id. The function is called on the
         // spot, because the table needs the finished value.
         json fields = task_fields(true);
         fields["id"] = integer_schema();
         return fields;
       }(),
       {"id"},
       Effect::changes,
       update_task},
      {"complete_task",
       "Complete a task",
       "Mark a task done (stops its timer).",
       id_only(),
       {"id"},
       Effect::changes,
       complete_task},
      {"add_task_update",
       "Add a task update",
       "Add a progress update (a dated comment) to a task.",
       {{"id", integer_schema()}, {"body", text_schema()}},
       {"id", "body"},
       Effect::adds,
       add_task_update},
      {"start_or_stop_timer",
       "Start or stop a timer",
       "Start the task's timer, or stop it if it is running and add the run to its tracked time. "
       "The task's status does not change, and other tasks' timers keep running.",
       id_only(),
       {"id"},
       Effect::toggles,
       start_or_stop_timer},
      {"list_notes", "List quick notes", "Open quick notes.", json::object(), {}, Effect::reads, list_notes},
      {"add_note",
       "Add a quick note",
       "Add a quick note.",
       {{"body", text_schema()}},
       {"body"},
       Effect::adds,
       add_note},
      {"list_routines",
       "List routines",
       "Routines: tasks that repeat on set weekdays, with their reminder times.",
       json::object(),
       {},
       Effect::reads,
       list_routines},
      {"time_report",
       "Time report",
       "What got done, time tracked per project and per day, how the done tasks' estimates compare with the time "
       "they took, and what is overdue, between two dates (inclusive, local). With csv, also every time entry "
       "of the period as CSV text for a spreadsheet.",
       {{"from_date", {{"type", "string"}, {"description", "YYYY-MM-DD"}}},
        {"to_date", {{"type", "string"}, {"description", "YYYY-MM-DD"}}},
        {"csv",
         {{"type", "boolean"},
          {"description",
           "Also answer the period's time entries as CSV (date, start, end, minutes, task, project, "
           "status). Default false."}}}},
       {"from_date", "to_date"},
       Effect::reads,
       time_report},
  };
  return table;
}

}  // namespace
}  // namespace dayweaver::mcp::detail

namespace dayweaver::mcp {
using namespace detail;

// For callers that want one task as a text of its own; lists append their summaries straight to
// the common text instead.
std::string task_answer(const plan::Task& task, bool detailed) {
  std::string out;
  append_task_summary(out, task, detailed);
  return out;
}

std::string task_list_answer(std::span<const plan::Task* const> tasks, int64_t now, std::optional<size_t> more) {
  // Written straight from the records: this is the one answer that runs to hundreds of tasks.
  std::string out;
  // An estimate that avoids repeated growth, not a limit: 300 tasks reserve 120,000 bytes, and
  // longer notes simply make the text grow.
  out.reserve(tasks.size() * kBriefSummaryBytes);
  ObjectWriter result(out);
  // The calls from here to "today" follow the byte order of the keys. "count" is the number of
  // tasks in this answer, not in the whole plan.
  append_json(result.key("count"), tasks.size());
  if (more) append_json(result.key("more"), *more);
  append_briefs(result.key("tasks"), tasks);
  append_json_string(result.key("today"), local_date_text(now));
  result.close();
  return out;
}

namespace {

// Minutes are shown rounded down, but the percentage and the words are worked out from the
// seconds, so rounding does not distort them.
json estimate_answer(const reports::EstimateFigures& figures) {
  return json{{"tasks", figures.tasks},
              {"estimated_minutes", figures.estimated_minutes},
              {"tracked_minutes", figures.tracked_seconds / 60},
              {"percent_off", reports::percent_off(figures.estimated_minutes, figures.tracked_seconds)},
              {"summary", reports::estimate_words(figures.estimated_minutes, figures.tracked_seconds)}};
}

// The done tasks that had an estimate against the time tracked on them in the period.
json estimates_answer(const reports::Estimates& estimates) {
  // The totals are members of the answer itself, with "by_project" and "furthest_off" set beside
  // them further down.
  json out = estimate_answer(estimates.total);
  json projects = json::object();
  for (const auto& project : estimates.projects) {
    projects[project.project.empty() ? "No project" : project.project] = estimate_answer(project.figures);
  }
  json furthest = json::array();
  for (const auto& task : estimates.furthest) {
    // The count of 1 only completes the figures for the shared function. It would be the same for
    // every task, so it is erased again.
    json one = estimate_answer({1, task.estimated_minutes, task.tracked_seconds});
    one.erase("tasks");
    one["id"] = task.task_id;
    one["title"] = task.title;
    one["project"] = task.project;
    furthest.push_back(std::move(one));
  }
  out["by_project"] = std::move(projects);
  out["furthest_off"] = std::move(furthest);
  return out;
}

}  // namespace

std::string report_answer(const reports::Report& report, std::optional<std::string_view> csv) {
  // All sums are kept in seconds and divided only when written. Three spans of 50 seconds make 2
  // minutes, where rounding each one would give 0. For the same reason the parts may add up to
  // less than the total: 90 seconds on each of two days show as 1 and 1, with a total of 3.
  int64_t total = 0;
  std::map<std::string, int64_t> by_project, by_day;
  for (const auto& span : report.spans) {
    const int64_t seconds = span.end - span.start;
    total += seconds;
    by_project[span.project.empty() ? "No project" : span.project] += seconds;
    // A span counts in full towards the local day on which it starts, even if it ends after
    // midnight.
    by_day[local_date_text(span.start)] += seconds;
  }
  auto minutes = [](const std::map<std::string, int64_t>& seconds) {
    json out = json::object();
    for (const auto& [key, value] : seconds) out[key] = value / 60;
    return out;
  };
  // The pointers lead into the report's own lists, and the vector returned lives until the
  // `append_briefs` call it is passed to has ended.
  auto pointers = [](const std::vector<plan::Task>& tasks) {
    std::vector<const plan::Task*> out;
    out.reserve(tasks.size());
    for (const auto& task : tasks) out.push_back(&task);
    return out;
  };
  std::string out;
  ObjectWriter result(out);
  // Comes first because the members must be written in byte order, and "csv" sorts before "done".
  if (csv) append_json_string(result.key("csv"), *csv);
  append_briefs(result.key("done"), pointers(report.done));
  append_json(result.key("estimates"), estimates_answer(report.estimates));
  append_json_string(result.key("from_date"), local_date_text(report.from));
  append_briefs(result.key("overdue"), pointers(report.overdue));
  append_json(result.key("tasks_added"), report.added);
  // `to` is the first instant after the period, so one second less falls on its last day: midnight
  // at the start of 8 March is shown as 7 March.
  append_json_string(result.key("to_date"), local_date_text(report.to - 1));
  append_json(result.key("tracked_minutes_by_day"), minutes(by_day));
  append_json(result.key("tracked_minutes_by_project"), minutes(by_project));
  append_json(result.key("tracked_minutes_total"), total / 60);
  result.close();
  return out;
}

std::string note_answer(std::string_view body) { return text_of(json{{"added", body}}); }

}  // namespace dayweaver::mcp

namespace dayweaver::mcp::detail {

std::string list_of_words(std::span<const std::string_view> words, std::string_view last_separator) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // The special separator stands only before the last word: three words with " or " read "a, b
    // or c". A single word gets no separator, and no words give an empty text.
    if (i > 0) out += i + 1 == words.size() ? last_separator : std::string_view(", ");
    out += words[i];
  }
  return out;
}

json tool(std::string_view name, std::string_view title, std::string_view description, json properties,
          const std::vector<std::string_view>& required, Effect effect) {
  json names = json::array();
  for (auto r : required) names.push_back(r);
  // Told as the client's confirmation prompts read them: reading never asks; adding is never
  // destructive but twice adds twice; changing overwrites what was there, the same way each time;
  // the timer turns over with each call. Nothing leaves this computer.
  const bool reads = effect == Effect::reads;
  // Of the four effects, `adds` and `toggles` get the same hints, neither destructive nor
  // idempotent; `changes` gets both, and `reads` is idempotent only.
  return json{{"name", name},
              {"title", title},
              {"description", description},
              {"inputSchema",
               {{"type", "object"},
                {"properties", std::move(properties)},
                {"required", std::move(names)},
                {"additionalProperties", false}}},
              {"outputSchema", output_schema(name)},
              {"annotations",
               {{"title", title},
                {"readOnlyHint", reads},
                {"destructiveHint", effect == Effect::changes},
                {"idempotentHint", reads || effect == Effect::changes},
                {"openWorldHint", false}}}};
}

// Made afresh for each call. `tool` takes the properties by value, so moving them into the
// definition leaves the table's own copy intact.
std::vector<json> tool_definitions() {
  std::vector<json> definitions;
  definitions.reserve(tools().size());
  for (const auto& t : tools())
    definitions.push_back(tool(t.name, t.title, t.description, t.properties, t.required, t.effect));
  return definitions;
}

namespace {

// The declared schema is the one enforced: every tool's input schema says additionalProperties
// false, so an argument it does not declare ("colour") is refused by name rather than dropped.
Status check_declared(const Tool& t, const json& args) {
  // Stops at the first unknown argument. For "colour" given to `get_task` the text is: invalid
  // args `colour` for tool `get_task`: unknown field `colour`, expected one of `id`.
  for (const auto& [key, value] : args.items()) {
    if (t.properties.contains(key)) continue;
    std::string expected;
    for (const auto& [declared, schema] : t.properties.items()) {
      expected += expected.empty() ? "`" : ", `";
      expected += declared;
      expected += '`';
    }
    std::string error = "invalid args `";
    error.append(key).append("` for tool `").append(t.name).append("`: unknown field `").append(key);
    // Tools such as `list_notes` declare no arguments, and then there is nothing to list.
    error += expected.empty() ? "`, there are no fields" : "`, expected one of " + expected;
    return fail(std::move(error));
  }
  return {};
}

}  // namespace

Result<std::string> call_tool(sql::Connection& db, std::string_view name, const json& arguments,
                              const plan::Origin& origin) {
  // Static because `args` may refer to it. Arguments that are no object, null among them, count as
  // none given, and the handler then names what it needs.
  static const json empty = json::object();
  const json& args = arguments.is_object() ? arguments : empty;
  for (const auto& t : tools()) {
    if (t.name != name) continue;
    DW_TRY(check_declared(t, args));
    // A plan known to be damaged takes no more writes: what the client was told is stored
    // would be lost when the plan is put back from a snapshot.
    if (!t.read_only()) DW_TRY(plan::refuse_if_damaged(db));
    const Args tool_args(t.name, args, "tool");
    // A read runs directly on the connection. A tool that writes runs inside the journal under the
    // client's name, and must use the connection the journal hands it, which hides the outer `db`.
    auto result = t.read_only() ? t.run(db, tool_args)
                                : plan::journalled(db, origin, [&](Connection& db) { return t.run(db, tool_args); });
    if (!result) {
      // The failure is noted before the plan is looked at again. If the plan counts as damaged by
      // then, a tool that writes answers with that refusal instead of its own error; a read keeps
      // its own.
      plan::note_failure(db, result.error());
      if (!t.read_only()) DW_TRY(plan::refuse_if_damaged(db));
    }
    return result;
  }
  // Also reached with an empty name, which is what the dispatcher passes on when the client gave
  // none.
  return fail("Unknown tool " + std::string(name) + ".");
}

}  // namespace dayweaver::mcp::detail
