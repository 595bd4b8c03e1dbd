// The period report.
#include <algorithm>

#include "reports/reports.h"

namespace dayweaver::reports {

ordered_json to_json(const WorkSpan& span) {
  ordered_json j;
  j["task_id"] = span.task_id;
  j["title"] = span.title;
  j["project"] = span.project;
  j["start"] = span.start;
  j["end"] = span.end;
  return j;
}

ordered_json to_json(const TrackedTime& tracked) {
  ordered_json j;
  j["seconds"] = tracked.seconds;
  j["running"] = tracked.running;
  j["at"] = tracked.at;
  return j;
}

ordered_json to_json(const Report& report) {
  ordered_json spans = ordered_json::array();
  for (const WorkSpan& span : report.spans) spans.push_back(to_json(span));
  ordered_json j;
  j["from"] = report.from;
  j["to"] = report.to;
  j["done"] = plan::to_json(report.done);
  j["added"] = report.added;
  j["spans"] = std::move(spans);
  j["overdue"] = plan::to_json(report.overdue);
  return j;
}

namespace {

// Calls `take` with every stretch of tracked time inside [from, to) as seen at `now`, clipped to
// the period and by unclipped start: the closed time entries that overlap it (deleted tasks'
// too), then each running timer up to `now`, flagged as running. A stretch may be empty (or,
// for a timer started after `now`, reversed); callers skip those.
template <class Take>
Status each_span(Connection& db, int64_t from, int64_t to, int64_t now, Take take) {
  DW_ASSIGN_OR_RETURN(auto spans, plan::tracked_spans(db, from, to, now));
  for (plan::TrackedSpan& tracked : spans) {
    WorkSpan span;
    span.task_id = tracked.task_id;
    span.title = tracked.title ? std::move(*tracked.title) : "Deleted task";
    span.project = tracked.project ? std::move(*tracked.project) : "";
    span.start = std::max(tracked.start, from);
    span.end = std::min(tracked.end, to);
    take(std::move(span), tracked.running);
  }
  return {};
}

}  // namespace

Result<Report> build_report(Connection& db, int64_t from, int64_t to, int64_t now) {
  if (to <= from) return fail("The report period is empty.");
  Report report;
  report.from = from;
  report.to = to;
  DW_ASSIGN_OR_RETURN(report.done, plan::tasks_completed_in(db, from, to));
  DW_ASSIGN_OR_RETURN(report.added, plan::count_tasks_created_in(db, from, to));
  DW_ASSIGN_OR_RETURN(report.overdue, plan::overdue_tasks(db, std::min(to, now)));
  DW_TRY(each_span(db, from, to, now, [&](WorkSpan&& span, bool) {
    if (span.end > span.start) report.spans.push_back(std::move(span));
  }));
  return report;
}

Result<TrackedTime> tracked_time(Connection& db, int64_t from, int64_t to, int64_t now) {
  if (to <= from) return fail("The report period is empty.");
  TrackedTime tracked{.at = now};
  DW_TRY(each_span(db, from, to, now, [&](WorkSpan&& span, bool running) {
    if (span.end > span.start) tracked.seconds += span.end - span.start;
    // A timer started this very second counts on from here; one past the period's end does not.
    if (running && span.end >= span.start && now < to) ++tracked.running;
  }));
  return tracked;
}

}  // namespace dayweaver::reports
