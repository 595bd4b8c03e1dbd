#include "plan/plan.h"
#include "support/clock.h"

namespace dayweaver::plan {

Status stop_timer(Connection& db, const Task& task, int64_t now) {
  if (!task.timer_started_at) return {};
  const int64_t start = *task.timer_started_at;
  const int64_t elapsed = now > start ? now - start : 0;  // a clock that went back adds nothing
  auto update = db.prepare(
      "UPDATE tasks SET tracked_seconds = tracked_seconds + ?1, timer_started_at = NULL WHERE id = ?2");
  if (!update) return fail(update.error());
  update->bind(1, elapsed).bind(2, task.id);
  DW_TRY(update->run());
  if (start < now) {
    auto entry = db.prepare("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?1, ?2, ?3)");
    if (!entry) return fail(entry.error());
    entry->bind(1, task.id).bind(2, start).bind(3, now);
    DW_TRY(entry->run());
  }
  return {};
}

Result<Task> toggle_timer(Connection& db, int64_t id) {
  auto task = load_task(db, id);
  if (!task) return task;
  const int64_t now = now_ts();
  if (task->timer_started_at) {
    DW_TRY(stop_timer(db, *task, now));
  } else {
    auto start = db.prepare("UPDATE tasks SET timer_started_at = ?1 WHERE id = ?2");
    if (!start) return fail(start.error());
    start->bind(1, now).bind(2, id);
    DW_TRY(start->run());
  }
  return load_task(db, id);
}

}  // namespace dayweaver::plan
