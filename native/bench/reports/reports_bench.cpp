// Figures for the period report over a year of use: 10,000 tasks and 100,000 time entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "benchkit/benchkit.h"
#include "reports/reports.h"

namespace dayweaver::reports {
namespace {

using benchkit::kNow;  // 2026-03-10 12:00 UTC
constexpr int64_t kDay = 86400;
constexpr int64_t kYearAgo = kNow - 365 * kDay;
constexpr int kTasks = 10'000;
constexpr int kEntries = 100'000;

struct BenchDb : benchkit::BenchDb {
  BenchDb() { fill(); }

  // A year of use: tasks added evenly, 70% done within ten days, 40% with a due time within two
  // weeks, one in ten with a file and a comment, three timers running; time entries of 5 to 120
  // minutes spread over the year on tasks that existed then.
  void fill() {
    std::mt19937_64 random(7);
    auto between = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    (void)db.execute("BEGIN");
    auto task = *db.prepare(
        "INSERT INTO tasks (title, status, project, sort_order, created_at, updated_at, completed_at, due_at, "
        "timer_started_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8)");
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
      task.bind(1, "Task number " + std::to_string(i))
          .bind(2, done ? "done" : "todo")
          .bind(3, "Project " + std::to_string(i % 12))
          .bind(4, double(i))
          .bind(5, created)
          .bind(6, completed)
          .bind(7, due)
          .bind(8, timer);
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
