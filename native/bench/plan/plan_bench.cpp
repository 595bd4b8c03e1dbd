// Figures for the plan store: listing, creating and updating tasks on a file database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "app/commands.h"
#include "benchkit/benchkit.h"
#include "plan/plan.h"
#include "support/clock.h"

namespace dayweaver::plan {
namespace {

using benchkit::BenchDb;
using benchkit::kNow;

// `open` open tasks with two files and two comments each, and `done` tasks done 30 days ago.
void fill(sql::Connection& db, int open, int done) {
  (void)db.execute("BEGIN");
  // All inserts share one transaction, so the file is not committed once per row. ?4 is used
  // twice, which leaves created_at and updated_at equal.
  auto task = *db.prepare(
      "INSERT INTO tasks (title, notes, status, bucket, project, sort_order, created_at, updated_at, completed_at) "
      "VALUES (?1, 'Some notes about it', ?2, 'today', 'Work', ?3, ?4, ?4, ?5)");
  auto file = *db.prepare("INSERT INTO task_files (task_id, path, name, added_at) VALUES (?1, ?2, ?3, ?4)");
  auto comment = *db.prepare("INSERT INTO task_comments (task_id, body, created_at) VALUES (?1, ?2, ?3)");
  for (int i = 0; i < open + done; ++i) {
    // Open tasks come first, so in a new plan they take ids 1 to `open`. With open = 2,000, i =
    // 1,999 is the last open task and i = 2,000 the first done one. The update benchmarks rely on
    // these ids.
    bool is_done = i >= open;
    task.bind(1, "Task number " + std::to_string(i))
        .bind(2, is_done ? "done" : "todo")
        .bind(3, double(i))
        .bind(4, kNow - 40 * 86400)
        .bind(5, is_done ? std::optional<int64_t>(kNow - 30 * 86400) : std::nullopt);
    (void)task.run();
    if (is_done) continue;
    // Read before the inserts below, since each of them replaces the connection's last rowid.
    int64_t id = db.last_insert_rowid();
    for (int k = 0; k < 2; ++k) {
      file.bind(1, id)
          .bind(2, "/home/me/documents/file-" + std::to_string(i) + "-" + std::to_string(k) + ".pdf")
          .bind(3, "file.pdf")
          .bind(4, kNow - 1000 + k);
      (void)file.run();
      // Adding k puts the two rows one second apart, so sorting by time has no ties within a task.
      comment.bind(1, id).bind(2, "Progress update " + std::to_string(k)).bind(3, kNow - 1000 + k);
      (void)comment.run();
    }
  }
  (void)db.execute("COMMIT");
}

void BM_PlanListTasksCommand(benchmark::State& state) {
  BenchDb b;
  fill(b.db, static_cast<int>(state.range(0)), 10'000);
  clock::FakeClock clock(kNow);
  // The connection moves into the app state, so b.db must not be used after this. `b` is declared
  // first and therefore outlives app_state.
  app::AppState app_state(std::move(b.db));
  for (auto _ : state) {
    auto tasks = app::dispatch(app_state, "plan_list_tasks", json::object());
    // The count must equal the open tasks alone: the 10,000 done ones lie outside the listing's
    // window, and one slipping in would fail the run.
    if (!tasks || tasks->size() != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong listing");
    benchmark::DoNotOptimize(tasks);
  }
}
BENCHMARK(BM_PlanListTasksCommand)->Arg(2'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Same data as the command benchmark, but calling the store directly; the gap between the two
// figures is the cost of dispatch and its JSON.
void BM_ListTasks(benchmark::State& state) {
  BenchDb b;
  fill(b.db, static_cast<int>(state.range(0)), 10'000);
  for (auto _ : state) {
    auto tasks = list_tasks(b.db, kNow - kDoneTasksWindow, Details::files_and_comments);
    benchmark::DoNotOptimize(tasks);
  }
}
BENCHMARK(BM_ListTasks)->Arg(2'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The yardstick: one hand-written pass over the same rows with the bare C API, mapping into
// the same records and checking each file on disk, but with no abstraction on top.
void BM_HandWrittenBaseline(benchmark::State& state) {
  BenchDb b;
  fill(b.db, static_cast<int>(state.range(0)), 10'000);
  sqlite3* db = b.db.handle();
  // Copies the bytes, because SQLite's pointer is only good until the next step. There is no NULL
  // check, so pass only columns that hold text in every row.
  auto text = [](sqlite3_stmt* s, int i) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
  };
  // Tests the type first because sqlite3_column_int64 gives 0 for NULL, which would turn "not set"
  // into a real time.
  auto opt = [](sqlite3_stmt* s, int i) {
    return sqlite3_column_type(s, i) == SQLITE_NULL ? std::nullopt : std::optional<int64_t>(sqlite3_column_int64(s, i));
  };
  for (auto _ : state) {
    std::vector<Task> tasks;
    // Maps a task id to its position in `tasks`, not to a pointer, since push_back may move the
    // records. It lets files and comments be attached in one pass each instead of a query per
    // task.
    std::unordered_map<int64_t, size_t> index;
    sqlite3_stmt* s = nullptr;
    // Prepared inside the loop, so each iteration also pays for compiling the SQL. The column
    // order must match the indexes 0 to 16 read below.
    sqlite3_prepare_v2(
        db,
        "SELECT id, title, notes, status, priority, bucket, project, estimate_minutes, tracked_seconds, "
        "timer_started_at, due_at, sort_order, created_at, updated_at, completed_at, remind_at, routine_id "
        "FROM tasks WHERE status != 'done' OR completed_at >= ?1 ORDER BY sort_order, id",
        -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, kNow - kDoneTasksWindow);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Task t;
      t.id = sqlite3_column_int64(s, 0);
      t.title = text(s, 1);
      t.notes = text(s, 2);
      t.status = text(s, 3);
      t.priority = text(s, 4);
      t.bucket = text(s, 5);
      t.project = text(s, 6);
      t.estimate_minutes = opt(s, 7);
      t.tracked_seconds = sqlite3_column_int64(s, 8);
      t.timer_started_at = opt(s, 9);
      t.due_at = opt(s, 10);
      t.sort_order = sqlite3_column_double(s, 11);
      t.created_at = sqlite3_column_int64(s, 12);
      t.updated_at = sqlite3_column_int64(s, 13);
      t.completed_at = opt(s, 14);
      t.remind_at = opt(s, 15);
      t.routine_id = opt(s, 16);
      // Runs before push_back, while size() is still the position this task is about to take: 0
      // for the first.
      index.emplace(t.id, tasks.size());
      tasks.push_back(std::move(t));
    }
    sqlite3_finalize(s);
    // Reads the whole table in time order within each task, so appending keeps files sorted; rows
    // of tasks that were not listed are skipped through the index.
    sqlite3_prepare_v2(db, "SELECT id, task_id, path, name, added_at FROM task_files ORDER BY task_id, added_at", -1,
                       &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto it = index.find(sqlite3_column_int64(s, 1));
      if (it == index.end()) continue;
      TaskFile f{sqlite3_column_int64(s, 0), text(s, 2), text(s, 3), sqlite3_column_int64(s, 4), false};
      struct stat info;
      // One system call per listed file: 4,000 an iteration with 2,000 open tasks.
      f.exists = ::stat(f.path.c_str(), &info) == 0;
      tasks[it->second].files.push_back(std::move(f));
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT id, task_id, body, created_at FROM task_comments ORDER BY task_id, created_at", -1,
                       &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto it = index.find(sqlite3_column_int64(s, 1));
      if (it == index.end()) continue;
      tasks[it->second].comments.push_back(
          TaskComment{sqlite3_column_int64(s, 0), text(s, 2), sqlite3_column_int64(s, 3)});
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(tasks);
  }
}
// Same sizes as BM_ListTasks, so the figures compare pair by pair.
BENCHMARK(BM_HandWrittenBaseline)->Arg(2'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Each iteration leaves its task behind, so the plan grows from 2,000 tasks during the run.
void BM_CreateTask(benchmark::State& state) {
  BenchDb b;
  fill(b.db, 2'000, 0);
  for (auto _ : state) {
    auto task = create_task(b.db, "  A new task  ", "this_week", "Work");
    if (!task) state.SkipWithError(task.error().c_str());
  }
}
BENCHMARK(BM_CreateTask)->Unit(benchmark::kMicrosecond);

void BM_UpdateTaskOneField(benchmark::State& state) {
  BenchDb b;
  fill(b.db, 2'000, 0);
  int64_t i = 0;
  for (auto _ : state) {
    TaskPatch patch;
    // The increment gives a new due time each round (kNow + 1, kNow + 2, ...), so no update
    // repeats the stored value.
    patch.due_at = std::optional<int64_t>(kNow + ++i);
    auto task = update_task(b.db, 1'000, patch);
    if (!task) state.SkipWithError(task.error().c_str());
  }
}
BENCHMARK(BM_UpdateTaskOneField)->Unit(benchmark::kMicrosecond);

// Correcting an entry from the window (one journalled change: the checks, the entry, the task's
// tracked time, the activity line) on a year's plan: 10,000 tasks with ten entries each, an hour
// apart. The entry's end moves back and forth by a minute.
void BM_ChangeTimeEntryCommand(benchmark::State& state) {
  BenchDb b;
  fill(b.db, 10'000, 0);
  (void)b.db.execute("BEGIN");
  {  // the statement goes before the connection moves to the app
    auto entry = *b.db.prepare("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?1, ?2, ?3)");
    for (int64_t i = 0; i < 100'000; ++i) {
      // Entries start on the hour steps before kNow, the last one an hour ago, and last 30
      // minutes, so none overlap.
      const int64_t start = kNow - (100'000 - i) * 3600;
      entry.bind(1, 1 + i % 10'000).bind(2, start).bind(3, start + 1800);
      (void)entry.run();
    }
  }
  (void)b.db.execute("COMMIT");
  clock::FakeClock clock(kNow);
  app::AppState app_state(std::move(b.db));
  // Must equal the start stored for i = 50,000: its rowid is 50,001, and 1 + 50,000 % 10,000 gives
  // task 1. Only the end then differs from the stored entry.
  const int64_t start = kNow - 50'000 * 3600;  // entry 50,001, of task 1
  int64_t i = 0;
  for (auto _ : state) {
    // The first round sends start + 1,740 and the second start + 1,800. As the stored end is start
    // + 1,800, every round, the first included, is a real change.
    const json args{{"id", 1}, {"entryId", 50'001}, {"start", start}, {"end", start + 1800 - 60 * (++i % 2)}};
    if (auto changed = app::dispatch(app_state, "plan_change_time", args); !changed) {
      state.SkipWithError(changed.error().c_str());
    }
  }
}
BENCHMARK(BM_ChangeTimeEntryCommand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dayweaver::plan
