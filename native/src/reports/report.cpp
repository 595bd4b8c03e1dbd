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

// "SELECT * FROM tasks WHERE {condition}" with ?1 and ?2 bound, as full tasks with their files
// and comments. `condition` is SQL written here, never text from outside.
Result<std::vector<plan::Task>> tasks_where(Connection& db, std::string_view condition, int64_t first, int64_t second) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT * FROM tasks WHERE " + std::string(condition)));
  statement.bind(1, first).bind(2, second);
  return plan::read_tasks(db, statement);
}

// Calls `take` with every stretch of tracked time inside [from, to) as seen at `now`, clipped to
// the period and by unclipped start: the closed time entries that overlap it (deleted tasks'
// too), then each running timer up to `now`, flagged as running. A stretch may be empty (or,
// for a timer started after `now`, reversed); callers skip those.
template <class Take>
Status each_span(Connection& db, int64_t from, int64_t to, int64_t now, Take take) {
  DW_ASSIGN_OR_RETURN(
      auto spans,
      db.prepare(
          "SELECT e.task_id AS task_id, COALESCE(t.title, 'Deleted task') AS title, COALESCE(t.project, '') AS "
          "project, "
          "e.started_at AS started, e.ended_at AS ended, 0 AS running "
          "FROM time_entries e LEFT JOIN tasks t ON t.id = e.task_id WHERE e.ended_at > ?1 AND e.started_at < ?2 "
          "UNION ALL "
          "SELECT id, title, project, timer_started_at, ?3, 1 FROM tasks "
          "WHERE timer_started_at IS NOT NULL AND ?3 > ?1 AND timer_started_at < ?2 "
          "ORDER BY 4"));
  spans.bind(1, from).bind(2, to).bind(3, now);
  return spans.each([&](sql::Row& row) {
    WorkSpan span;
    span.task_id = row.i64("task_id");
    span.title = row.text("title");
    span.project = row.text("project");
    span.start = std::max(row.i64("started"), from);
    span.end = std::min(row.i64("ended"), to);
    take(std::move(span), row.i64("running") != 0);
  });
}

}  // namespace

Result<Report> build_report(Connection& db, int64_t from, int64_t to, int64_t now) {
  if (to <= from) return fail("The report period is empty.");
  Report report;
  report.from = from;
  report.to = to;

  DW_ASSIGN_OR_RETURN(auto done,
                      tasks_where(db, "completed_at >= ?1 AND completed_at < ?2 ORDER BY completed_at", from, to));
  report.done = std::move(done);

  {
    DW_ASSIGN_OR_RETURN(auto added,
                        db.prepare("SELECT COUNT(*) AS added FROM tasks WHERE created_at >= ?1 AND created_at < ?2"));
    added.bind(1, from).bind(2, to);
    DW_TRY(added.one());
    sql::Row row = added.row();
    report.added = row.i64("added");
    DW_TRY(row.status());
  }

  auto overdue =
      tasks_where(db, "status != 'done' AND due_at IS NOT NULL AND due_at < MIN(?1, ?2) ORDER BY due_at", to, now);
  if (!overdue) return fail(overdue.error());
  report.overdue = std::move(*overdue);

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
