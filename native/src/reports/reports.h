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

struct Report {
  int64_t from = 0;              // included
  int64_t to = 0;                // excluded
  std::vector<plan::Task> done;  // completed in the period, oldest completion first
  int64_t added = 0;             // created in the period
  std::vector<WorkSpan> spans;   // closed time entries and running timers, by unclipped start
  // Not done and due before the end of the period or before now, whichever is earlier;
  // earliest due first.
  std::vector<plan::Task> overdue;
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
ordered_json to_json(const Report& report);

// The report of [from, to) as seen at `now`; an empty period is refused with
// "The report period is empty.".
Result<Report> build_report(Connection& db, int64_t from, int64_t to, int64_t now);

// The tracked time of [from, to) as seen at `now`: the sum of build_report's spans, read
// without the rest of the report (the Today page shows today's). Refuses an empty period as
// build_report does.
Result<TrackedTime> tracked_time(Connection& db, int64_t from, int64_t to, int64_t now);

// Writes `contents` as the whole file at `path`, created or replaced. The new contents go to a
// temporary file in the same folder that is then renamed over the target, so a failed save
// leaves the old file as it was. Failure: "Couldn't save the file: {system's description}".
Status save_text_file(const std::string& path, std::string_view contents);

}  // namespace dayweaver::reports
