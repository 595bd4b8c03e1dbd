// Figures for the period report over a year of use: 10,000 tasks and 100,000 time entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "benchkit/benchkit.h"
#include "reports/reports.h"

namespace dayweaver::reports {
namespace {

using benchkit::cpu_seconds_of;
using benchkit::kNow;  // 2026-03-10 12:00 UTC
constexpr int64_t kDay = 86400;
constexpr int64_t kYearAgo = kNow - 365 * kDay;
constexpr int kTasks = 10'000;
constexpr int kEntries = 100'000;

struct BenchDb : benchkit::BenchDb {
  BenchDb() { fill(); }

  // A year of use: tasks added evenly, 70% done within ten days, 40% with a due time within two
  // weeks, 60% with an estimate of 15 minutes to 4 hours, one in ten with a file and a comment,
  // three timers running; time entries of 5 to 120 minutes spread over the year on tasks that
  // existed then.
  void fill() {
    std::mt19937_64 random(7);
    auto between = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    (void)db.execute("BEGIN");
    auto task = *db.prepare(
        "INSERT INTO tasks (title, status, project, sort_order, created_at, updated_at, completed_at, due_at, "
        "timer_started_at, estimate_minutes) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8, ?9)");
    auto file = *db.prepare("INSERT INTO task_files (task_id, path, name, added_at) VALUES (?1, ?2, 'notes.pdf', ?3)");
    auto comment =
        *db.prepare("INSERT INTO task_comments (task_id, body, created_at) VALUES (?1, 'Halfway there', ?2)");
    for (int i = 0; i < kTasks; ++i) {
      const int64_t created = kYearAgo + (365 * kDay) * i / kTasks;
      const bool done = between(0, 9) < 7;
      std::optional<int64_t> completed, due, timer;
      if (done) completed = std::min(kNow, created + between(0, 10 * kDay));
      if (between(0, 9) < 4) due = created + between(0, 14 * kDay);
      if (!done && i % 3'000 == 2'999) timer = kNow - between(60, 7200);
      std::optional<int64_t> estimate;
      if (between(0, 9) < 6) estimate = between(1, 16) * 15;
      task.bind(1, "Task number " + std::to_string(i))
          .bind(2, done ? "done" : "todo")
          .bind(3, "Project " + std::to_string(i % 12))
          .bind(4, double(i))
          .bind(5, created)
          .bind(6, completed)
          .bind(7, due)
          .bind(8, timer)
          .bind(9, estimate);
      (void)task.run();
      const int64_t id = db.last_insert_rowid();
      if (i % 10 == 0) {
        file.bind(1, id).bind(2, "/home/me/documents/" + std::to_string(i) + ".pdf").bind(3, created);
        (void)file.run();
        comment.bind(1, id).bind(2, created + 60);
        (void)comment.run();
      }
    }
    auto entry = *db.prepare("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?1, ?2, ?3)");
    for (int i = 0; i < kEntries; ++i) {
      const int64_t start = kYearAgo + between(0, 365 * kDay - 7200);
      const int64_t task_before = std::max<int64_t>(1, (start - kYearAgo) * kTasks / (365 * kDay));
      entry.bind(1, between(1, task_before)).bind(2, start).bind(3, start + between(5, 120) * 60);
      (void)entry.run();
    }
    (void)db.execute("COMMIT");
  }
};

BenchDb& shared_db() {
  static BenchDb b;
  return b;
}

// Arg: how many months back the month starts; 0 is the month up to now.
void BM_BuildReportOneMonth(benchmark::State& state) {
  BenchDb& b = shared_db();
  const int64_t to = kNow - state.range(0) * 30 * kDay, from = to - 30 * kDay;
  size_t done = 0, spans = 0, overdue = 0;
  for (auto _ : state) {
    auto report = build_report(b.db, from, to, kNow);
    if (!report) {
      state.SkipWithError(report.error().c_str());
      break;
    }
    done = report->done.size();
    spans = report->spans.size();
    overdue = report->overdue.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["done"] = double(done);
  state.counters["spans"] = double(spans);
  state.counters["overdue"] = double(overdue);
}
BENCHMARK(BM_BuildReportOneMonth)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

// The month's report as the window asks for it now, estimates included, beside the same reads
// without them (what the report was before it held estimates), in turn in one run; the time
// reported is the report's, and "vs_without_estimates" is the ratio of the two totals.
void BM_MonthReportWithEstimates(benchmark::State& state) {
  BenchDb& b = shared_db();
  const int64_t from = kNow - 30 * kDay, to = kNow;
  double with = 0, without = 0;
  size_t estimated = 0;
  for (auto _ : state) {
    const double on = cpu_seconds_of([&] {
      auto report = build_report(b.db, from, to, kNow);
      if (!report) return state.SkipWithError(report.error().c_str());
      estimated = static_cast<size_t>(report->estimates.total.tasks);
      benchmark::DoNotOptimize(report);
    });
    const double off = cpu_seconds_of([&] {
      auto done = plan::tasks_completed_in(b.db, from, to);
      auto added = plan::count_tasks_created_in(b.db, from, to);
      auto overdue = plan::overdue_tasks(b.db, std::min(to, kNow));
      auto spans = plan::tracked_spans(b.db, from, to, kNow);
      std::vector<WorkSpan> clipped;
      if (spans) {
        for (const plan::TrackedSpan& span : *spans) {
          const int64_t start = std::max(span.start, from), end = std::min(span.end, to);
          if (end > start)
            clipped.push_back(
                {span.task_id, span.title.value_or("Deleted task"), span.project.value_or(""), start, end});
        }
      }
      benchmark::DoNotOptimize(done);
      benchmark::DoNotOptimize(added);
      benchmark::DoNotOptimize(overdue);
      benchmark::DoNotOptimize(clipped);
    });
    with += on;
    without += off;
    state.SetIterationTime(on);
  }
  state.counters["estimated_tasks"] = double(estimated);
  state.counters["vs_without_estimates"] = without > 0 ? with / without : 0;
}
BENCHMARK(BM_MonthReportWithEstimates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BuildReportOneWeek(benchmark::State& state) {
  BenchDb& b = shared_db();
  for (auto _ : state) {
    auto report = build_report(b.db, kNow - 7 * kDay, kNow, kNow);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_BuildReportOneWeek)->Unit(benchmark::kMillisecond);

void BM_SaveTextFile(benchmark::State& state) {
  BenchDb& b = shared_db();
  const std::string text(static_cast<size_t>(state.range(0)), 'x');
  const std::string path = (b.dir.path() / "report.md").string();
  for (auto _ : state) {
    if (auto saved = save_text_file(path, text); !saved) state.SkipWithError(saved.error().c_str());
  }
}
BENCHMARK(BM_SaveTextFile)->Arg(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dayweaver::reports
