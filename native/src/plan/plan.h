#pragma once
// The plan store: the connection, the schema and every operation on tasks, timers, comments,
// attached files, quick notes and the activity log.
//
// Every operation takes an open connection and answers a value or the exact error text the
// user sees. Operations run statement by statement without a transaction: one that fails
// part-way keeps what it already wrote. Callers serialise use of a connection (AppState's lock
// in the desktop app; one thread in the MCP server and the routine runner).

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/records.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::plan {

using sql::Connection;

inline constexpr const char* kDatabaseFileName = "dayweaver.sqlite";
// Done tasks stay in the task list for this long after completion.
inline constexpr int64_t kDoneTasksWindow = 14 * 24 * 3600;

// ---- Words ----

// The texts a task's status, priority and bucket are stored as, in the order the app shows them.
// The checks, the MCP tools' schemas and instructions are built from these lists, and the front
// end's are held to them by the command contract's table.
inline constexpr std::array<std::string_view, 4> kStatuses = {"todo", "in_progress", "waiting", "done"};
inline constexpr std::array<std::string_view, 4> kPriorities = {"low", "normal", "high", "urgent"};
inline constexpr std::array<std::string_view, 4> kBuckets = {"today", "this_week", "next_week", "backlog"};

// ---- Limits ----

// The texts the store keeps, each with a length cap enforced for every caller (the page, the
// MCP tools, the routines): a longer text is refused with an error naming the field, before
// anything is written. Caps count characters (Unicode scalar values); a path counts bytes.
enum class TextField { title, project, notes, comment, note, path };
inline constexpr size_t kMaxTitleChars = 500;
inline constexpr size_t kMaxProjectChars = 200;
inline constexpr size_t kMaxNotesChars = 100'000;
inline constexpr size_t kMaxCommentChars = 20'000;
inline constexpr size_t kMaxNoteChars = 20'000;  // a note becomes a task's notes whole
inline constexpr size_t kMaxPathBytes = 4096;

// "The title is too long: at most 500 characters." and the like.
Status check_length(TextField field, std::string_view text);
// The longest start of `text` within the field's cap, for writers that shorten rather than refuse
// (the import).
std::string_view fit(TextField field, std::string_view text);

// ---- Connection and schema ----

// The plan's file, shared by the desktop app and the MCP server: app_data_folder() joined with
// kDatabaseFileName. Nothing is created. Fails when no home folder can be found.
Result<std::filesystem::path> default_database_path();

// Opens (creating if missing) the database at `path` with a 10-second busy timeout, the
// write-ahead log and synchronous=NORMAL. The folder must exist.
Result<Connection> open_connection(const std::string& path);

// Creates the plan's missing tables and indexes and adds the columns later versions introduced,
// then marks the file (PRAGMA user_version) as holding the current schema; a whole file so
// marked is left as it is. Safe to run on every start; running it twice changes nothing.
Status initialize(Connection& db);

// A module that keeps tables of its own (routines) creates them in its own step, with the same
// contract as initialize: missing tables and indexes are made, a whole file is left as it is,
// and it is cheap enough for every start.
using SchemaStep = Status (*)(Connection& db);

// Opens the database at `path` and brings its schema up to date, the plan's and then each of
// `steps`: what every mode does at start. Two processes creating the file at the same moment
// (two MCP clients starting their servers, or the desktop app beside one) can meet a lock that
// SQLite reports at once instead of waiting out the busy timeout; such a start is tried again
// for up to ten seconds.
Result<Connection> open_plan(const std::string& path, std::initializer_list<SchemaStep> steps);

// ---- Tasks ----

Result<Task> load_task(Connection& db, int64_t id);
// What list_tasks reads beyond the task rows: the files and comments cost two more queries
// and a look at the file system per attached file.
enum class Details { none, files_and_comments };
// Open tasks, and done tasks completed at or after `cutoff`, by sort order then id; their files
// and comments stay empty unless asked for.
Result<std::vector<Task>> list_tasks(Connection& db, int64_t cutoff, Details details);
Result<Task> create_task(Connection& db, std::string_view title, std::optional<std::string_view> bucket,
                         std::optional<std::string_view> project);
Result<Task> update_task(Connection& db, int64_t id, const TaskPatch& patch);
// Deletes the task with its files and comments; its time entries and activity stay.
Status delete_task(Connection& db, int64_t id);

// Fail with "Unknown status \"{status}\".", "Unknown priority \"{priority}\"." and "Unknown
// bucket \"{bucket}\"." for a text that is not one of the plan's words.
Status check(std::string_view status);
Status check_priority(std::string_view priority);
Status check_bucket(std::string_view bucket);

// ---- Timers ----

Result<Task> toggle_timer(Connection& db, int64_t id);
// Closes a running timer of `task` (as loaded by the caller) into its tracked seconds and a
// time entry. Does nothing when the timer is not running.
Status stop_timer(Connection& db, const Task& task, int64_t now);
// Stops the running timers of done tasks, which earlier versions left running when a task was
// done outside "in progress": each run ends at its task's completion, or at `now` when it began
// after it (or the completion time is unknown). Answers how many were stopped; every start of
// the app and of the MCP server runs it before serving.
Result<int64_t> stop_timers_of_done_tasks(Connection& db, int64_t now);

// ---- Time entries ----
// Corrections to the time tracked on a task. Every one keeps the task's tracked seconds moving
// by exactly what its entries gained or lost (so tracked seconds stay the sum of the entries),
// logs what changed, and refuses, before writing anything: an end not after the start ("The end
// must be after the start."), time in the future ("Time can't be in the future."), a start
// before 1970, a span overlapping another entry of the same task, and one overlapping the run
// of the task's timer still going ("stop it first": a running run is no entry and cannot be
// edited). An entry is named with the task it belongs to; another pair answers "That time entry
// no longer exists.". Each answers the task with its entries as they are after the change.

// The task and its time entries, newest first.
Result<TaskTime> task_time(Connection& db, int64_t task_id);
// Adds an entry [start, end) to the task, as tracked by hand.
Result<TaskTime> add_time(Connection& db, int64_t task_id, int64_t start, int64_t end);
// Gives the entry a new start and end.
Result<TaskTime> change_time(Connection& db, int64_t task_id, int64_t entry_id, int64_t start, int64_t end);
// Cuts the entry in two at `at`, strictly inside it.
Result<TaskTime> split_time(Connection& db, int64_t task_id, int64_t entry_id, int64_t at);
// Moves the entry to task `to_task`; answers the task it came from.
Result<TaskTime> move_time(Connection& db, int64_t task_id, int64_t entry_id, int64_t to_task);
Result<TaskTime> remove_time(Connection& db, int64_t task_id, int64_t entry_id);

// ---- Buckets and upkeep ----

// Once a new local week has begun (Monday, in the system zone) since the last move, moves the
// open tasks of "Next week" to "This week" and logs one line saying how many; "Today" and
// "This week" stay as they are. The week moved into is kept in plan_meta, so a week moves once
// however many weeks were skipped, whichever connection gets there first. A plan without that
// record moves only the tasks last changed before this week began. Answers how many moved.
Result<int64_t> roll_week_over(Connection& db, int64_t now);

// What every mode does once its plan is open, before it serves: stop_timers_of_done_tasks and
// roll_week_over.
Status upkeep_at_start(Connection& db, int64_t now);

// ---- Comments, files and quick notes ----

Result<Task> add_comment(Connection& db, int64_t task_id, std::string_view body);
Result<Task> attach_file(Connection& db, int64_t task_id, std::string_view path);
Result<Task> detach_file(Connection& db, int64_t task_id, int64_t file_id);
// The last component of a path, as shown for an attached file; nothing for "", "/" or "..".
std::optional<std::string> file_name_of(std::string_view path);

// Open notes, newest first, at most 200.
Result<std::vector<QuickNote>> list_notes(Connection& db);
// Keeps `body` (trimmed) as a new quick note; add_note also answers the open notes.
Status create_note(Connection& db, std::string_view body);
Result<std::vector<QuickNote>> add_note(Connection& db, std::string_view body);
Result<std::vector<QuickNote>> finish_note(Connection& db, int64_t id);
// Turns a note into a task titled with its first line; the note is finished.
Result<Task> note_to_task(Connection& db, int64_t id);

// ---- Activity log ----

// Writes one entry and keeps only the newest 2000.
Status log(Connection& db, std::optional<int64_t> task_id, std::string_view summary);
// Newest first; `limit` defaults to 50 and is clamped to 1..500.
Result<std::vector<Activity>> list_activity(Connection& db, std::optional<int64_t> limit);

// ---- Settings kept in the plan file ----

// The value stored under `key`, if any.
// A table's column names in declared order, read once per process; a table not there yet reads
// as none, and is asked again next time.
const std::vector<std::string>& columns_of(Connection& db, std::string_view table);

Result<std::optional<std::string>> meta_value(Connection& db, std::string_view key);
// Stores `value` under `key`, replacing what was there.
Status set_meta_value(Connection& db, std::string_view key, std::string_view value);

// ---- Routine tasks and reminders ----

// The newest task made by routine `routine_id` that is not done.
Result<std::optional<int64_t>> open_routine_task(Connection& db, int64_t routine_id);

// The open tasks of a routine beyond its first (the lowest id), as two computers that ran the
// routine pass apart can leave.
Result<std::vector<int64_t>> surplus_routine_tasks(Connection& db);

// What a routine's new task takes from it.
struct RoutineTask {
  int64_t routine_id = 0;
  std::string_view title;
  std::string_view project;
  std::string_view priority;
  std::optional<int64_t> estimate_minutes;
};
// Adds the routine's task on Today, as create_task does (checks, order, activity entry), with
// the routine's priority and estimate; answers its id.
Result<int64_t> create_routine_task(Connection& db, const RoutineTask& task);

// Puts the task on Today. A reminder given replaces the task's and is raised again; without one
// the task's reminder stays as it is.
Status move_to_today(Connection& db, int64_t task_id, std::optional<int64_t> remind_at);

// The tasks whose reminder is due at `now`: not done, remind_at <= now, not yet reminded.
Result<std::vector<int64_t>> due_reminders(Connection& db, int64_t now);
Status mark_reminded(Connection& db, int64_t task_id, int64_t at);

// ---- Reads for the period report ----
// Each with its own statement; tasks come with their files and comments.

// Completed in [from, to), oldest completion first.
Result<std::vector<Task>> tasks_completed_in(Connection& db, int64_t from, int64_t to);
// How many tasks were created in [from, to).
Result<int64_t> count_tasks_created_in(Connection& db, int64_t from, int64_t to);
// Not done and due before `before`, earliest due first.
Result<std::vector<Task>> overdue_tasks(Connection& db, int64_t before);

// A stretch of tracked time as stored, not clipped.
struct TrackedSpan {
  int64_t task_id = 0;
  std::optional<std::string> title;    // nothing when the task no longer exists
  std::optional<std::string> project;  // nothing when the task no longer exists
  int64_t start = 0;
  int64_t end = 0;
  bool running = false;               // a running timer, counted up to `now`
  std::optional<std::string> status;  // nothing when the task no longer exists
  int64_t entry_id = 0;               // the time entry's; 0 for a running timer
};
// The closed time entries that overlap [from, to), and the running timers that started before
// `to` as if stopped at `now` (when `now` is after `from`), by start.
Result<std::vector<TrackedSpan>> tracked_spans(Connection& db, int64_t from, int64_t to, int64_t now);

// ---- Whole records from elsewhere (the import) ----
// Texts must be within the caps (see fit) and words the plan's: anything else is refused.

// The id of the task carrying `external_id`, if any.
Result<std::optional<int64_t>> task_with_external_id(Connection& db, std::string_view external_id);
// Whether a quick note carries `external_id`.
Result<bool> note_with_external_id(Connection& db, std::string_view external_id);
// The highest sort order of any task, 0 when there are none.
Result<double> highest_sort_order(Connection& db);
// Inserts `task` as given (its id, files and comments aside), with its reminder marked as raised
// at `reminded_at` and carrying `external_id`; answers the new id.
Result<int64_t> insert_task(Connection& db, const Task& task, std::optional<int64_t> reminded_at,
                            std::string_view external_id);
// A finished timer run of a task.
Status add_time_entry(Connection& db, int64_t task_id, int64_t started_at, int64_t ended_at);
// A comment written at `created_at`, stored as given.
Status insert_comment(Connection& db, int64_t task_id, std::string_view body, int64_t created_at);
// Links `path` to the task unless it is linked already, named by its last component (or by the
// whole path when it has none); answers whether the link is new.
Result<bool> link_file(Connection& db, int64_t task_id, std::string_view path, int64_t added_at);
// Inserts `note` as given (its id aside), carrying `external_id`.
Status insert_note(Connection& db, const QuickNote& note, std::string_view external_id);

// ---- Snapshots and checks ----

// Snapshots are kept by day: the newest of each of the last kDailySnapshotDays local days, and
// besides those every snapshot taken before an import or an update in the last
// kEventSnapshotDays days. Taking one removes the rest.
inline constexpr int kDailySnapshotDays = 7;
inline constexpr int kEventSnapshotDays = 30;

// Why a snapshot is taken; its name says so ("dayweaver-2026-03-10-120000-import.sqlite",
// "...-update-0.3.0.sqlite"; a day's has no word).
enum class SnapshotKind { Day, BeforeImport, BeforeUpdate };

// "snapshots" beside the plan file of `db`.
std::filesystem::path snapshot_folder(Connection& db);

// Copies the plan of `db`, one consistent state of it, into the snapshot folder as a single
// file named by the local time of `now` and its kind, then keeps what the rule above keeps.
// Before an update to `version`, a snapshot already taken before that version is answered
// instead: one per version, however often its install is tried. Answers the copy's path; other
// connections go on writing. A copy cut short is a ".partial" file, never counted as a snapshot.
Result<std::filesystem::path> take_snapshot(Connection& db, int64_t now, SnapshotKind kind = SnapshotKind::Day,
                                            std::string_view version = {});

// Removes the ".partial" files of copies a stop cut short. At start, before any snapshot.
void clear_partial_snapshots(Connection& db);

// Whether no snapshot was taken on the local day of `now`.
bool snapshot_due(Connection& db, int64_t now);

// SQLite's quick check of the whole file: success when it is sound, else the first problem.
Status quick_check(Connection& db);

// The newest snapshot that passes its own quick check, if any.
std::optional<std::filesystem::path> newest_good_snapshot(Connection& db);

}  // namespace dayweaver::plan
