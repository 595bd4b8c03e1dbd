// Figures for the routine pass and the runner: the first pass of a day over 200 routines, the
// pass that finds nothing left to do, and the runner's idle tick.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "benchkit/benchkit.h"
#include "routines/routines.h"
#include "support/local_time.h"

namespace dayweaver::routines {
namespace {

using benchkit::kNow;  // 2026-03-10 12:00 UTC
constexpr int kRoutines = 200;

// A plan file in UTC.
struct BenchDb : benchkit::BenchDb {
  BenchDb() {
    setenv("TZ", "UTC", 1);
    local_time::reload_zone();
  }
};

// A lived-in plan: 5,000 tasks of which 3,000 done, and 200 routines due every day, half of
// them with a reminder in the evening.
void fill(sql::Connection& db) {
  (void)db.execute("BEGIN");
  auto task = *db.prepare(
      "INSERT INTO tasks (title, status, project, sort_order, created_at, updated_at, completed_at) "
      "VALUES (?1, ?2, 'Work', ?3, ?4, ?4, ?5)");
  for (int i = 0; i < 5'000; ++i) {
    bool done = i < 3'000;
    task.bind(1, "Task number " + std::to_string(i))
        .bind(2, done ? "done" : "todo")
        .bind(3, double(i))
        .bind(4, kNow - 90 * 86400 + i)
        .bind(5, done ? std::optional<int64_t>(kNow - 86400) : std::nullopt);
    (void)task.run();
  }
  auto routine = *db.prepare(
      "INSERT INTO routines (title, project, priority, estimate_minutes, days, remind_minute, created_at) "
      "VALUES (?1, 'Home', 'high', 15, '0,1,2,3,4,5,6', ?2, 0)");
  for (int i = 0; i < kRoutines; ++i) {
    routine.bind(1, "Routine " + std::to_string(i)).bind(2, i % 2 ? std::optional<int64_t>(1200) : std::nullopt);
    (void)routine.run();
  }
  (void)db.execute("COMMIT");
}

// Every routine has to make a new task: the heaviest pass there is.
void BM_RunRoutinesFirstPassOfTheDay(benchmark::State& state) {
  BenchDb b;
  fill(b.db);
  const LocalDay day = local_day_of(kNow);
  for (auto _ : state) {
    state.PauseTiming();
    (void)b.db.execute("DELETE FROM tasks WHERE routine_id IS NOT NULL; UPDATE routines SET last_run_on = NULL");
    state.ResumeTiming();
    auto ran = run_routines(b.db, day.date, day.midnight, kNow);
    if (!ran || *ran != kRoutines) state.SkipWithError("the pass did not run every routine");
  }
}
BENCHMARK(BM_RunRoutinesFirstPassOfTheDay)->Unit(benchmark::kMillisecond);

// The pass every 30 seconds after that: every routine already ran today.
void BM_RunRoutinesNothingToDo(benchmark::State& state) {
  BenchDb b;
  fill(b.db);
  const LocalDay day = local_day_of(kNow);
  (void)run_routines(b.db, day.date, day.midnight, kNow);
  for (auto _ : state) {
    auto ran = run_routines(b.db, day.date, day.midnight, kNow + 30);
    if (!ran || *ran != 0) state.SkipWithError("the second pass ran something");
  }
}
BENCHMARK(BM_RunRoutinesNothingToDo)->Unit(benchmark::kMicrosecond);

void BM_TakeDueRemindersNoneDue(benchmark::State& state) {
  BenchDb b;
  fill(b.db);
  for (auto _ : state) {
    auto due = take_due_reminders(b.db, [] { return kNow; });
    if (!due || !due->empty()) state.SkipWithError("something was due");
  }
}
BENCHMARK(BM_TakeDueRemindersNoneDue)->Unit(benchmark::kMicrosecond);

// Nine ticks in ten only read the data version on the runner's own connection.
void BM_RunnerIdleTick(benchmark::State& state) {
  BenchDb b;
  fill(b.db);
  int changes = 0;
  RunnerLoop loop(
      *plan::open_connection(b.path), [](const plan::Task&) {}, [&] { ++changes; },
      RunnerOptions{.now = [] { return kNow; }});
  for (auto _ : state) loop.check_data_version();
  if (changes != 0) state.SkipWithError("an idle tick announced a change");
}
BENCHMARK(BM_RunnerIdleTick)->Unit(benchmark::kMicrosecond);

// The same read when another connection has just committed, as after every command.
void BM_RunnerTickAfterAnotherCommit(benchmark::State& state) {
  BenchDb b;
  fill(b.db);
  int changes = 0;
  RunnerLoop loop(
      *plan::open_connection(b.path), [](const plan::Task&) {}, [&] { ++changes; },
      RunnerOptions{.now = [] { return kNow; }});
  auto touch = *b.db.prepare("UPDATE tasks SET sort_order = sort_order + 1 WHERE id = 1");
  for (auto _ : state) {
    state.PauseTiming();
    (void)touch.run();
    state.ResumeTiming();
    loop.check_data_version();
  }
  if (changes != static_cast<int>(state.iterations())) state.SkipWithError("a commit went unannounced");
}
BENCHMARK(BM_RunnerTickAfterAnotherCommit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dayweaver::routines
