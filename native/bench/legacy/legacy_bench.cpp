// Import of a large data file of the older organizer (10,000 tasks with sessions, comments and
// materials; 2,000 events; 2,000 notes; 50 routines), generated when the benchmark starts.
//
// Targets: a first import into an empty plan under 1.5 s (median); a second run, which skips
// everything, under 0.5 s; peak memory under 4x the file's size plus 30 MiB.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "benchkit/benchkit.h"
#include "generate.h"
#include "legacy/legacy.h"
#include "plan/plan.h"
#include "routines/routines.h"

namespace dayweaver::legacy::bench {
namespace {

namespace fs = std::filesystem;
using benchkit::kNow;
constexpr double kMiB = 1024.0 * 1024.0;

// A scratch folder holding the generated workspace and the plans, removed at exit.
struct Scratch {
  benchkit::TempDir dir;
  fs::path root = dir.path();
  fs::path data_file = root / "Dayweaver Workspace" / "metadata" / "workspace-db.json";
  size_t data_size = generate(data_file);
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// A new, empty plan database.
sql::Connection empty_plan(const std::string& name) {
  const fs::path path = scratch().root / name;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
  auto db = plan::open_connection(path.string());
  if (!db || !plan::initialize(*db) || !routines::initialize(*db)) std::abort();
  return std::move(*db);
}

void check(const Result<ImportSummary>& summary, benchmark::State& state) {
  if (!summary) state.SkipWithError(summary.error().c_str());
}

void BM_FirstImportIntoAnEmptyPlan(benchmark::State& state) {
  const auto& data = scratch();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = empty_plan("first.sqlite");
    state.ResumeTiming();
    check(import_database(db, data.data_file, kNow), state);
  }
  state.counters["file_MiB"] = static_cast<double>(data.data_size) / kMiB;
}
BENCHMARK(BM_FirstImportIntoAnEmptyPlan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SecondRunSkipsEverything(benchmark::State& state) {
  const auto& data = scratch();
  auto db = empty_plan("second.sqlite");
  check(import_database(db, data.data_file, kNow), state);
  for (auto _ : state) {
    auto summary = import_database(db, data.data_file, kNow);
    check(summary, state);
    if (summary && summary->tasks + summary->events + summary->notes + summary->routines != 0) {
      state.SkipWithError("the second run imported something");
    }
  }
}
BENCHMARK(BM_SecondRunSkipsEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reads a "Vm...:  1234 kB" line of /proc/self/status, in bytes.
double status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) * 1024.0;
  }
  return 0;
}

// Peak resident memory of the whole process during one import: the kernel's high-water mark
// is reset to the current size just before the run ("5" to clear_refs).
void BM_PeakMemoryOfAnImport(benchmark::State& state) {
  const auto& data = scratch();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = empty_plan("memory.sqlite");
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = status_bytes("VmRSS");
    state.ResumeTiming();
    check(import_database(db, data.data_file, kNow), state);
    state.PauseTiming();
    const double peak = status_bytes("VmHWM");
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["before_MiB"] = before / kMiB;
    state.counters["budget_MiB"] = (4.0 * static_cast<double>(data.data_size) + 30 * kMiB) / kMiB;
    state.counters["file_MiB"] = static_cast<double>(data.data_size) / kMiB;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PeakMemoryOfAnImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace dayweaver::legacy::bench
