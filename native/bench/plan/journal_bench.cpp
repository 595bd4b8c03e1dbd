// Figures for the change journal: what journalling adds to a command from the window (measured
// side by side with the same command unjournalled, in one loop), undo of the newest change and
// the history's first page with a year of heavy use in the journal, and the journal's size.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "app/commands.h"
#include "benchkit/benchkit.h"
#include "plan/journal.h"
#include "plan/plan.h"

namespace dayweaver::plan {
namespace {

using benchkit::BenchDb;
using benchkit::cpu_seconds_of;

// Runs `command` (with arguments made per call) journalled and unjournalled in turn; the time
// reported is the journalled call's, and "vs_unjournalled" is the ratio of the two totals.
void side_by_side(benchmark::State& state, std::string_view command, const std::function<json(int64_t)>& args) {
  BenchDb b;
  app::AppState app_state(std::move(b.db));
  for (int i = 0; i < 2'000; ++i) {
    (void)app::dispatch(app_state, "plan_create_task", {{"title", "Task " + std::to_string(i)}});
  }
  double with = 0, without = 0;
  int64_t i = 0;
  for (auto _ : state) {
    set_journalling(true);
    const double on = cpu_seconds_of([&] {
      if (!app::dispatch(app_state, command, args(++i))) state.SkipWithError("the command failed");
    });
    set_journalling(false);
    const double off = cpu_seconds_of([&] {
      if (!app::dispatch(app_state, command, args(++i))) state.SkipWithError("the command failed");
    });
    set_journalling(true);
    with += on;
    without += off;
    state.SetIterationTime(on);
  }
  state.counters["vs_unjournalled"] = without > 0 ? with / without : 0;
}

void BM_JournalledCreateTask(benchmark::State& state) {
  side_by_side(state, "plan_create_task", [](int64_t i) { return json{{"title", "A new task " + std::to_string(i)}}; });
}
BENCHMARK(BM_JournalledCreateTask)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3'000);

void BM_JournalledUpdateTask(benchmark::State& state) {
  side_by_side(state, "plan_update_task", [](int64_t i) {
    return json{{"id", 1'000}, {"patch", {{"notes", "Notes " + std::to_string(i)}}}};
  });
}
BENCHMARK(BM_JournalledUpdateTask)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3'000);

void BM_JournalledToggleTimer(benchmark::State& state) {
  side_by_side(state, "plan_toggle_timer", [](int64_t) { return json{{"id", 1'000}}; });
}
BENCHMARK(BM_JournalledToggleTimer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3'000);

// A year of heavy use: 100,000 changes (creations, edits, timer runs) through the window.
struct Year {
  BenchDb b;
  std::unique_ptr<app::AppState> app_state;
  Year() {
    app_state = std::make_unique<app::AppState>(std::move(b.db));
    for (int64_t i = 0; i < 100'000; ++i) {
      if (i % 4 == 0) {
        (void)app::dispatch(*app_state, "plan_create_task", {{"title", "Task " + std::to_string(i)}});
      } else if (i % 4 == 1) {
        (void)app::dispatch(*app_state, "plan_update_task",
                            {{"id", i / 4 + 1}, {"patch", {{"notes", "Some notes about task " + std::to_string(i)}}}});
      } else {
        (void)app::dispatch(*app_state, "plan_toggle_timer", {{"id", i / 4 + 1}});
      }
    }
  }
};

Year& year() {
  static Year made;
  return made;
}

void BM_HistoryFirstPageOfAYear(benchmark::State& state) {
  Year& y = year();
  for (auto _ : state) {
    auto page = app::dispatch(*y.app_state, "plan_history", {{"limit", 200}});
    if (!page || page->size() != 200) state.SkipWithError("wrong page");
  }
  const int64_t bytes = *y.app_state->with_db([](sql::Connection& db) -> Result<int64_t> {
    auto size =
        db.prepare("SELECT sum(length(changeset) + length(summary) + length(source) + 40) AS bytes FROM plan_journal");
    DW_TRY(size->one());
    return size->row().i64("bytes");
  });
  state.counters["journal_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_HistoryFirstPageOfAYear)->Unit(benchmark::kMillisecond);

void BM_UndoNewestInAYear(benchmark::State& state) {
  Year& y = year();
  int64_t i = 0;
  for (auto _ : state) {
    // Each round undoes a change of its own, made (untimed) just before: the newest change.
    state.PauseTiming();
    if (!app::dispatch(*y.app_state, "plan_update_task",
                       {{"id", ++i % 20'000 + 1}, {"patch", {{"priority", "high"}}}})) {
      state.SkipWithError("the change failed");
    }
    state.ResumeTiming();
    if (!app::dispatch(*y.app_state, "plan_undo", json::object())) state.SkipWithError("undo failed");
  }
}
BENCHMARK(BM_UndoNewestInAYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dayweaver::plan
