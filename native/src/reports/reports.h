#pragma once
// The period report (what got done, how much was added, where the tracked time went, what is
// overdue) and the text export that writes a report the front end formatted.
//
// A period is a half-open span of Unix seconds [from, to); the caller picks the bounds (local
// day, week or month). Reports are built on request and never stored. The reads are separate
// statements without a transaction: the caller's lock keeps its own connection still, but
// another connection may commit between them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.h"
#include "plan/records.h"
#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::reports {

using sql::Connection;

// One stretch of tracked time, clipped to the period: from <= start < end <= to.
struct WorkSpan {
  int64_t task_id = 0;  // kept when the task was deleted
  std::string title;    // "Deleted task" when the task no longer exists
  std::string project;  // "" when the task no longer exists
  int64_t start = 0;
  int64_t end = 0;
};

// Estimates held against the time tracked on the tasks done in the period that had one (an
// estimate of 0 counts as none). The time is what the report's spans hold for each task: what
// was tracked on it inside the period.
struct EstimateFigures {
  int64_t tasks = 0;
  int64_t estimated_minutes = 0;
  int64_t tracked_seconds = 0;
};

struct ProjectEstimate {
  std::string project;  // "" for tasks without one
  EstimateFigures figures;
};

struct TaskEstimate {
  int64_t task_id = 0;
  std::string title;
  std::string project;
  int64_t estimated_minutes = 0;
  int64_t tracked_seconds = 0;
};

struct Estimates {
  EstimateFigures total;
  // By project, the largest estimate first (ties in order of first completion).
  std::vector<ProjectEstimate> projects;
  // The tasks furthest off their estimate, at most five, furthest first (by time, either way).
  std::vector<TaskEstimate> furthest;
};
inline constexpr size_t kFurthestOff = 5;

// "Estimated 6h 30m, took 8h 10m: 26 % over" (or "... % under", or ": on the estimate" when
// within half a percent).
std::string estimate_words(int64_t estimated_minutes, int64_t tracked_seconds);
// The difference in whole percent of the estimate, above 0 when it took longer; 0 without an
// estimate.
int64_t percent_off(int64_t estimated_minutes, int64_t tracked_seconds);

struct Report {
  int64_t from = 0;              // included
  int64_t to = 0;                // excluded
  std::vector<plan::Task> done;  // completed in the period, oldest completion first
  int64_t added = 0;             // created in the period
  std::vector<WorkSpan> spans;   // closed time entries and running timers, by unclipped start
  // Not done and due before the end of the period or before now, whichever is earlier;
  // earliest due first.
  std::vector<plan::Task> overdue;
  Estimates estimates;  // of `done`, from `spans`
};

// The time tracked in a period, counted as the report's spans are: what the time entries hold
// inside the period, plus each running timer from its start (or the period's) to `at`.
struct TrackedTime {
  int64_t seconds = 0;
  // Timers that were running at `at`, before the end of the period: each adds one second per
  // second from `at` until the period ends or it stops, so a reader can keep the figure current.
  int64_t running = 0;
  int64_t at = 0;
};

ordered_json to_json(const WorkSpan& span);
ordered_json to_json(const TrackedTime& tracked);
ordered_json to_json(const Estimates& estimates);
ordered_json to_json(const Report& report);

// The report of [from, to) as seen at `now`; an empty period is refused with
// "The report period is empty.".
Result<Report> build_report(Connection& db, int64_t from, int64_t to, int64_t now);

// The tracked time of [from, to) as seen at `now`: the sum of build_report's spans, read
// without the rest of the report (the Today page shows today's). Refuses an empty period as
// build_report does.
Result<TrackedTime> tracked_time(Connection& db, int64_t from, int64_t to, int64_t now);

// The time entries inside [from, to) as CSV for a spreadsheet, one row per entry clipped to the
// period, oldest first: local date, start and end (24-hour clock), whole minutes (rounded),
// task, project and status; an entry of a deleted task has its title as "Deleted task" and no
// project or status. The first row names the columns; rows end with CRLF. A cell holding a comma,
// a quote or a line break is quoted, its quotes doubled; one a spreadsheet would read as a formula
// (starting with =, +, -, @, a tab or a carriage return) starts with an apostrophe instead, so it
// shows as the text it is. Running timers are no entries yet and are left out. An empty period is
// refused as build_report does.
Result<std::string> entries_csv(Connection& db, int64_t from, int64_t to);

// Writes `contents` as the whole file at `path`, created or replaced. The new contents go to a
// temporary file in the same folder that is then renamed over the target, so a failed save
// leaves the old file as it was. Failure: "Couldn't save the file: {system's description}".
Status save_text_file(const std::string& path, std::string_view contents);

}  // namespace dayweaver::reports
