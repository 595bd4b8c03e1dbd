// Whole-process figures of the command line, as a shell prompt sees them: from spawning
// `dayweaver <command>` on a plan of 2,000 open tasks to its exit, output to /dev/null. The floor
// is the same spawn of the sqlite3 shell opening the same file and reading one pragma: what any
// program that starts and opens the plan pays.
//
// Counters: median_ms (the median of the iterations), floor_ms (the floor's median, measured in
// the same run) and ratio (median_ms / floor_ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchkit/benchkit.h"
#include "plan/plan.h"
#include "routines/routines.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace dayweaver;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 2000;

fs::path program_path() {
  if (const char* path = std::getenv("DAYWEAVER_BIN")) return path;
  // The benchmark sits in <build>/bench/, the executable in <build>/.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "dayweaver";
}

// A plan of kTasks open tasks in its data folder (HOME and XDG_DATA_HOME), shaped like a real
// list, with a few timers running and some tasks done today; removed at the end.
struct Home {
  benchkit::TempDir dir;
  fs::path root = dir.path();
  std::string db_path = (root / "com.harrowly.dayweaver" / plan::kDatabaseFileName).string();
  std::vector<std::string> env;

  Home() {
    fs::create_directories(root / "com.harrowly.dayweaver");
    auto db = plan::open_plan(db_path, {routines::initialize});
    if (!db) throw std::runtime_error(db.error());
    const char* projects[] = {"", "Work", "Home", "Garden", "Side project"};
    const char* buckets[] = {"today", "this_week", "next_week", "backlog"};
    for (int i = 0; i < kTasks; ++i) {
      auto task = plan::create_task(*db, "Task number " + std::to_string(i) + " with a realistic title", buckets[i % 4],
                                    projects[i % 5]);
      if (!task) throw std::runtime_error(task.error());
      plan::TaskPatch patch{.notes = i % 3 ? std::string(120, 'n') : std::string()};
      if (i % 2) patch.estimate_minutes = std::optional<int64_t>(30);
      if (i % 7 == 0) patch.due_at = std::optional<int64_t>(benchkit::kNow + (i - 1000) * 3600);
      if (i % 50 == 0) patch.status = "done";
      if (!plan::update_task(*db, task->id, patch)) throw std::runtime_error("cannot update");
      if (i % 500 == 1 && !plan::toggle_timer(*db, task->id)) throw std::runtime_error("cannot start a timer");
    }
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME=")) env.emplace_back(entry);
    }
    env.push_back("HOME=" + root.string());
    env.push_back("XDG_DATA_HOME=" + root.string());
  }
};

// Spawns `argv` with `env`, output to /dev/null, and answers the milliseconds until it ended.
double run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[1] + " failed");
  return millis;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

Home& home() {
  static Home shared;
  return shared;
}

double floor_ms() {
  static const double floor = [] {
    constexpr int kRuns = 50;
    std::vector<double> millis;
    millis.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i)
      millis.push_back(run({"sqlite3", home().db_path, "PRAGMA user_version;"}, home().env));
    return median(millis);
  }();
  return floor;
}

void command(benchmark::State& state, std::vector<std::string> words) {
  words.insert(words.begin(), program_path().string());
  const double floor = floor_ms();
  std::vector<double> millis;
  for (auto _ : state) {
    const double elapsed = run(words, home().env);
    state.SetIterationTime(elapsed / 1000);
    millis.push_back(elapsed);
  }
  state.counters["median_ms"] = median(millis);
  state.counters["floor_ms"] = floor;
  state.counters["ratio"] = median(millis) / floor;
}

void BM_Floor(benchmark::State& state) {
  std::vector<double> millis;
  for (auto _ : state) {
    const double elapsed = run({"sqlite3", home().db_path, "PRAGMA user_version;"}, home().env);
    state.SetIterationTime(elapsed / 1000);
    millis.push_back(elapsed);
  }
  state.counters["median_ms"] = median(millis);
}

}  // namespace

BENCHMARK(BM_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(command, today_json, {"today", "--json"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(command, today, {"today"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(command, list_json, {"list", "--json"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(command, show, {"show", "1000"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(command, add, {"add", "Benchmarked", "--due", "tomorrow"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(command, done, {"done", "1000"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(command, note, {"note", "A passing thought"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(command, report_week_json, {"report", "week", "--json"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
