// The period report.
#include <algorithm>
#include <cmath>
#include <map>

#include "reports/reports.h"
#include "support/text.h"

namespace dayweaver::reports {

// Builds the period report and the lighter tracked-time figure, and turns both into JSON or words.
// Tracked time comes in through each_span, which clips what plan::tracked_spans returns to the
// period; build_report collects the stretches and tracked_time adds them up, so both count by the
// same rule. estimates_of then compares the collected spans with the done tasks, and so has to run
// once both lists are filled. The to_json functions nest, the report's calling those for its spans
// and estimates, and write keys in the order they are assigned.
ordered_json to_json(const WorkSpan& span) {
  ordered_json j;
  j["task_id"] = span.task_id;
  j["title"] = span.title;
  j["project"] = span.project;
  j["start"] = span.start;
  j["end"] = span.end;
  return j;
}

// `at` goes out with the count so that a reader can carry the figure forward: 600 seconds with 2
// timers running is 660 half a minute after `at`, if the period hasn't ended.
ordered_json to_json(const TrackedTime& tracked) {
  ordered_json j;
  j["seconds"] = tracked.seconds;
  j["running"] = tracked.running;
  j["at"] = tracked.at;
  return j;
}

namespace {

// Gives a flat object that the caller extends, so a total and a project carry the same three keys.
ordered_json to_json(const EstimateFigures& figures) {
  ordered_json j;
  j["tasks"] = figures.tasks;
  j["estimated_minutes"] = figures.estimated_minutes;
  j["tracked_seconds"] = figures.tracked_seconds;
  return j;
}

}  // namespace

ordered_json to_json(const Estimates& estimates) {
  // Created as an array so that an empty list is written as [] and not as null.
  ordered_json projects = ordered_json::array();
  for (const ProjectEstimate& project : estimates.projects) {
    ordered_json j;
    j["project"] = project.project;
    // Merges the figures in beside "project" instead of nesting them under a key of their own.
    j.update(to_json(project.figures));
    projects.push_back(std::move(j));
  }
  ordered_json furthest = ordered_json::array();
  for (const TaskEstimate& task : estimates.furthest) {
    ordered_json j;
    j["task_id"] = task.task_id;
    j["title"] = task.title;
    j["project"] = task.project;
    j["estimated_minutes"] = task.estimated_minutes;
    j["tracked_seconds"] = task.tracked_seconds;
    furthest.push_back(std::move(j));
  }
  // The total's figures become the top-level keys, and the two lists are added next to them.
  ordered_json j = to_json(estimates.total);
  j["projects"] = std::move(projects);
  j["furthest"] = std::move(furthest);
  return j;
}

int64_t percent_off(int64_t estimated_minutes, int64_t tracked_seconds) {
  // Also keeps the division below from meeting a zero.
  if (estimated_minutes <= 0) return 0;
  // In floating point: an estimate set by a client may be any size.
  const double planned = static_cast<double>(estimated_minutes) * 60;
  // An estimate of 390 minutes is 23400 seconds; with 29400 tracked, `off` is 6000, which is 25.6
  // % and rounds to 26.
  const double off = static_cast<double>(tracked_seconds) - planned;
  // Capped before the cast, because converting a double beyond the 64-bit range is undefined. The
  // sign is put back afterwards.
  const double percent = std::min(std::round(std::abs(off) * 100 / planned), 1e15);
  return static_cast<int64_t>(off < 0 ? -percent : percent);
}

std::string estimate_words(int64_t estimated_minutes, int64_t tracked_seconds) {
  const int64_t percent = percent_off(estimated_minutes, tracked_seconds);
  // Decided on the rounded figure: 3610 seconds against 60 minutes is 0.3 % over, which counts as
  // on the estimate. The cap in percent_off makes the negation safe.
  const std::string how = percent == 0  ? "on the estimate"
                          : percent > 0 ? std::to_string(percent) + " % over"
                                        : std::to_string(-percent) + " % under";
  return "Estimated " + text::duration(estimated_minutes * 60) + ", took " + text::duration(tracked_seconds) + ": " +
         how;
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
  j["estimates"] = to_json(report.estimates);
  return j;
}

namespace {

// Calls `take` with every stretch of tracked time inside [from, to) as seen at `now`, clipped to
// the period and by unclipped start: the closed time entries that overlap it (deleted tasks'
// too), then each running timer up to `now`, flagged as running. A stretch may be empty (or,
// for a timer started after `now`, reversed); callers skip those.
template <class Take>
Status each_span(Connection& db, int64_t from, int64_t to, int64_t now, Take take) {
  // `now` is where a running timer's stretch ends, since it has no stored end yet.
  DW_ASSIGN_OR_RETURN(auto spans, plan::tracked_spans(db, from, to, now));
  for (plan::TrackedSpan& tracked : spans) {
    WorkSpan span;
    span.task_id = tracked.task_id;
    span.title = tracked.title ? std::move(*tracked.title) : "Deleted task";
    span.project = tracked.project ? std::move(*tracked.project) : "";
    // For a period starting at midnight, an entry from 23:00 to 01:00 becomes 00:00–01:00; the
    // hour before belongs to the previous period.
    span.start = std::max(tracked.start, from);
    span.end = std::min(tracked.end, to);
    take(std::move(span), tracked.running);
  }
  return {};
}

// Called with the same values for the total and for the task's project, so the projects always add
// up to the total.
void add_to(EstimateFigures& figures, int64_t estimated_minutes, int64_t tracked_seconds) {
  ++figures.tasks;
  figures.estimated_minutes += estimated_minutes;
  figures.tracked_seconds += tracked_seconds;
}

// Read from what the report holds already: no query of its own.
Estimates estimates_of(const std::vector<plan::Task>& done, const std::vector<WorkSpan>& spans) {
  Estimates estimates;
  // Serves as sum and filter at once: only done tasks with an estimate get a key, and spans of
  // other tasks find none and are passed over.
  std::map<int64_t, int64_t> tracked;
  for (const plan::Task& task : done) {
    // Starting at 0 keeps a task that was done without any time tracked in the period; it counts
    // as wholly under its estimate.
    if (task.estimate_minutes.value_or(0) > 0) tracked[task.id] = 0;
  }
  if (tracked.empty()) return estimates;
  for (const WorkSpan& span : spans) {
    if (auto it = tracked.find(span.task_id); it != tracked.end()) it->second += span.end - span.start;
  }
  std::vector<TaskEstimate> tasks;
  for (const plan::Task& task : done) {
    const int64_t estimate = task.estimate_minutes.value_or(0);
    if (estimate <= 0) continue;
    // The key is there already, as this loop skips the same tasks the first one did.
    const int64_t seconds = tracked[task.id];
    add_to(estimates.total, estimate, seconds);
    auto project = std::ranges::find(estimates.projects, task.project, &ProjectEstimate::project);
    // insert may move the vector's storage, so the iterator it returns replaces the old one before
    // it is used below. Appending keeps projects in the order first met.
    if (project == estimates.projects.end()) project = estimates.projects.insert(project, {task.project, {}});
    add_to(project->figures, estimate, seconds);
    tasks.push_back({task.id, task.title, task.project, estimate, seconds});
  }
  // Stable, so projects with equal estimates stay in that order.
  std::ranges::stable_sort(estimates.projects, [](const ProjectEstimate& a, const ProjectEstimate& b) {
    return a.figures.estimated_minutes > b.figures.estimated_minutes;
  });
  // Distance in seconds, not percent: ten hours missed by one hour ranks above ten minutes missed
  // by half an hour. Doubles keep a huge estimate from overflowing when multiplied.
  auto off = [](const TaskEstimate& task) {
    return std::abs(static_cast<double>(task.tracked_seconds) - static_cast<double>(task.estimated_minutes) * 60);
  };
  std::ranges::stable_sort(tasks, [&](const TaskEstimate& a, const TaskEstimate& b) { return off(a) > off(b); });
  // Cut only after sorting, and after the totals have counted every task.
  if (tasks.size() > kFurthestOff) tasks.resize(kFurthestOff);
  estimates.furthest = std::move(tasks);
  return estimates;
}

}  // namespace

Result<Report> build_report(Connection& db, int64_t from, int64_t to, int64_t now) {
  if (to <= from) return fail("The report period is empty.");
  Report report;
  report.from = from;
  report.to = to;
  DW_ASSIGN_OR_RETURN(report.done, plan::tasks_completed_in(db, from, to));
  DW_ASSIGN_OR_RETURN(report.added, plan::count_tasks_created_in(db, from, to));
  // For a period that is over, overdue is judged at its end; for one still going, at `now`, so
  // tasks due later in it aren't listed yet.
  DW_ASSIGN_OR_RETURN(report.overdue, plan::overdue_tasks(db, std::min(to, now)));
  DW_TRY(each_span(db, from, to, now, [&](WorkSpan&& span, bool) {
    // Dropping empty and reversed stretches here keeps estimates_of from adding a negative length.
    if (span.end > span.start) report.spans.push_back(std::move(span));
  }));
  report.estimates = estimates_of(report.done, report.spans);
  return report;
}

Result<TrackedTime> tracked_time(Connection& db, int64_t from, int64_t to, int64_t now) {
  if (to <= from) return fail("The report period is empty.");
  TrackedTime tracked{.at = now};
  DW_TRY(each_span(db, from, to, now, [&](WorkSpan&& span, bool running) {
    // A reversed stretch, from a timer started after `now`, would otherwise lower the sum.
    if (span.end > span.start) tracked.seconds += span.end - span.start;
    // A timer started this very second counts on from here; one past the period's end does not.
    if (running && span.end >= span.start && now < to) ++tracked.running;
  }));
  return tracked;
}

}  // namespace dayweaver::reports
