// What the routine pass and the reminders do to tasks.
#include "plan/plan.h"

namespace dayweaver::plan {

// Reads and updates task rows for routines and reminders, one SQL statement per function. A task
// is open while its status is not 'done'. For a routine with open tasks 4, 7 and 9, the open-task
// lookup answers 9, while the surplus query answers 7 and 9 because it spares the lowest id. A
// reminder is due while reminded_at is null, so marking one ends it and giving the task a new time
// starts it again.
Result<std::optional<int64_t>> open_routine_task(Connection& db, int64_t routine_id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT id FROM tasks WHERE routine_id = ?1 AND status != 'done' "
                                                 "ORDER BY id DESC LIMIT 1"));
  statement.bind(1, routine_id);
  DW_ASSIGN_OR_RETURN(auto found, statement.step());
  if (!found) return std::optional<int64_t>();
  sql::Row row = statement.row();
  const int64_t id = row.i64("id");
  DW_TRY(row.status());
  return std::optional<int64_t>(id);
}

Result<std::vector<int64_t>> surplus_routine_tasks(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto statement,
                      db.prepare("SELECT id FROM tasks t WHERE routine_id IS NOT NULL AND status != 'done' AND "
                                 "EXISTS (SELECT 1 FROM tasks f WHERE f.routine_id = t.routine_id AND "
                                 "f.status != 'done' AND f.id < t.id) ORDER BY id"));
  std::vector<int64_t> ids;
  DW_TRY(statement.each([&](sql::Row& row) { ids.push_back(row.i64("id")); }));
  return ids;
}

Status move_to_today(Connection& db, int64_t task_id, std::optional<int64_t> remind_at) {
  // A null ?1 keeps both the stored reminder and its reminded_at; a value replaces the first and
  // clears the second, so due_reminders() can find the task again.
  DW_ASSIGN_OR_RETURN(auto to_today,
                      db.prepare("UPDATE tasks SET bucket = 'today', remind_at = COALESCE(?1, remind_at), "
                                 "reminded_at = CASE WHEN ?1 IS NULL THEN reminded_at ELSE NULL END WHERE id = ?2"));
  to_today.bind(1, remind_at).bind(2, task_id);
  return to_today.run();
}

Result<std::vector<int64_t>> due_reminders(Connection& db, int64_t now) {
  // The bound is inclusive: a reminder set for 500 is due at 500.
  DW_ASSIGN_OR_RETURN(auto due, db.prepare("SELECT id FROM tasks WHERE remind_at IS NOT NULL AND remind_at <= ?1 AND "
                                           "reminded_at IS NULL AND status != 'done'"));
  due.bind(1, now);
  std::vector<int64_t> ids;
  DW_TRY(due.each([&](sql::Row& row) { ids.push_back(row.i64("id")); }));
  return ids;
}

Status mark_reminded(Connection& db, int64_t task_id, int64_t at) {
  DW_ASSIGN_OR_RETURN(auto mark, db.prepare("UPDATE tasks SET reminded_at = ?1 WHERE id = ?2"));
  mark.bind(1, at).bind(2, task_id);
  return mark.run();
}

}  // namespace dayweaver::plan
