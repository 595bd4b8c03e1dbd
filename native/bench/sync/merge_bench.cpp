// Figures for sync: merging 10,000 changes from another computer (each applied and journalled as
// a change of its own, as they arrive from the folder).
#include <benchmark/benchmark.h>

#include <string>

#include "benchkit/benchkit.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "sync/sync.h"

namespace dayweaver::sync {
namespace {

constexpr int kTasks = 1'000;
constexpr int kChanges = 10'000;

// 10,000 changes, each to two fields of one of the plan's tasks, from the computer `computer`.
ChangeFile changes_from(const std::string& computer, int64_t first_stamp) {
  ChangeFile file;
  file.computer = computer;
  file.name = "laptop";
  file.seq = 1;
  file.written_at = benchkit::kNow;
  for (int i = 0; i < kChanges; ++i) {
    Entry entry;
    entry.at = first_stamp + i;
    entry.summary = "Changed a task";
    entry.rows.push_back(RowChange{"tasks", "change", i % kTasks + 1, 0, "",
                                   json{{"title", "Task " + std::to_string(i)}, {"priority", i % 2 ? "high" : "low"}},
                                   std::nullopt});
    file.entries.push_back(std::move(entry));
  }
  return file;
}

void BM_ApplyTenThousandChanges(benchmark::State& state) {
  benchkit::TempDir dir;
  auto db = plan::open_plan((dir.path() / "plan.sqlite").string(), {routines::initialize, initialize});
  if (!db) {
    state.SkipWithError(db.error().c_str());
    return;
  }
  (void)db->execute("BEGIN");
  for (int i = 0; i < kTasks; ++i) (void)plan::create_task(*db, "Task", "today", std::nullopt);
  (void)db->execute("COMMIT");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new computer each round, its stamps above the last round's, so every change applies.
    char id[17];
    std::snprintf(id, sizeof id, "%014x%02x", ++round, 1);
    const ChangeFile file = changes_from(id, (benchkit::kNow * 1000 + round * 1000) << 16);
    state.ResumeTiming();
    auto applied = apply_file(*db, file, benchkit::kNow * 1000);
    if (!applied) state.SkipWithError(applied.error().c_str());
  }
  state.counters["changes"] = kChanges;
}
BENCHMARK(BM_ApplyTenThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace dayweaver::sync
