#include <limits>
#include <utility>
#include <vector>

#include "plan/plan.h"
#include "plan/stamped.h"

namespace dayweaver::plan {

Status stop_timer(Connection& db, const Task& task, int64_t now) {
  if (!task.timer_started_at) return {};
  const int64_t start = *task.timer_started_at;
  int64_t elapsed = 0;  // a clock that went back adds nothing
  if (now > start && __builtin_sub_overflow(now, start, &elapsed)) elapsed = std::numeric_limits<int64_t>::max();
  // Stops only the run that was read: another process (a second MCP server, the app) may have
  // stopped it a moment ago, and then this stop adds nothing and records no entry. The sum
  // stays at the 64-bit end instead of turning into a float no reader accepts.
  DW_ASSIGN_OR_RETURN(
      auto update, db.prepare("UPDATE tasks SET tracked_seconds = MIN(tracked_seconds, 9223372036854775807 - ?1) + ?1, "
                              "timer_started_at = NULL WHERE id = ?2 AND timer_started_at = ?3"));
  update.bind(1, elapsed).bind(2, task.id).bind(3, start);
  DW_TRY(update.run());
  if (db.changes() == 0) return {};
  if (start < now) {
    DW_ASSIGN_OR_RETURN(auto entry,
                        db.prepare("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?1, ?2, ?3)"));
    entry.bind(1, task.id).bind(2, start).bind(3, now);
    DW_TRY(entry.run());
  }
  return {};
}

Result<int64_t> stop_timers_of_done_tasks(Connection& db, int64_t now) {
  DW_ASSIGN_OR_RETURN(auto transaction, sql::Transaction::begin(db, sql::Transaction::Kind::immediate));
  std::vector<std::pair<Task, int64_t>> runs;  // each task with the end of its run
  {
    DW_ASSIGN_OR_RETURN(auto running, db.prepare("SELECT id, timer_started_at, completed_at FROM tasks "
                                                 "WHERE status = 'done' AND timer_started_at IS NOT NULL"));
    DW_TRY(running.each([&](sql::Row& row) {
      Task task;
      task.id = row.i64("id");
      task.timer_started_at = row.i64("timer_started_at");
      const std::optional<int64_t> completed = row.opt_i64("completed_at");
      const int64_t end = completed && *completed >= *task.timer_started_at ? *completed : now;
      runs.emplace_back(std::move(task), end);
    }));
  }
  for (const auto& [task, end] : runs) DW_TRY(stop_timer(db, task, end));
  DW_TRY(transaction.commit());
  return static_cast<int64_t>(runs.size());
}

namespace {

Result<Task> toggle_timer_at(Connection& db, int64_t id, int64_t now) {
  auto task = load_task(db, id);
  if (!task) return task;
  if (task->timer_started_at) {
    DW_TRY(stop_timer(db, *task, now));
  } else {
    // A timer another process started meanwhile keeps its start.
    DW_ASSIGN_OR_RETURN(
        auto start, db.prepare("UPDATE tasks SET timer_started_at = ?1 WHERE id = ?2 AND timer_started_at IS NULL"));
    start.bind(1, now).bind(2, id);
    DW_TRY(start.run());
  }
  return load_task(db, id);
}

}  // namespace

Result<Task> toggle_timer(Connection& db, int64_t id) {
  return detail::stamped_write(db, [&](int64_t now) { return toggle_timer_at(db, id, now); });
}

}  // namespace dayweaver::plan
