/*
 * Keeps a bounded log of plan activity in plan_activity: each write adds an entry and then trims
 * the oldest, and reads return the newest first, ordered by id rather than by time.
 */
#include <algorithm>

#include "plan/plan.h"
#include "plan/stamped.h"

namespace dayweaver::plan {
namespace {
constexpr int64_t kKeptEntries = 2000;
constexpr int64_t kDefaultLimit = 50;
constexpr int64_t kMaxLimit = 500;

Status log_at(Connection& db, std::optional<int64_t> task_id, std::string_view summary, int64_t now) {
  DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO plan_activity (at, task_id, summary) VALUES (?1, ?2, ?3)"));
  insert.bind(1, now).bind(2, task_id).bind(3, summary);
  DW_TRY(insert.run());
  // The subquery finds the 2001st newest id, and that row and all older ones go: with ids 1 to
  // 2001 it yields 1, leaving 2000 rows. With 2000 rows or fewer it yields NULL, the comparison
  // matches nothing and no row is deleted.
  DW_ASSIGN_OR_RETURN(
      auto trim,
      db.prepare(
          "DELETE FROM plan_activity WHERE id <= (SELECT id FROM plan_activity ORDER BY id DESC LIMIT 1 OFFSET ?1)"));
  trim.bind(1, kKeptEntries);
  return trim.run();
}

}  // namespace

Status log(Connection& db, std::optional<int64_t> task_id, std::string_view summary) {
  return detail::stamped_write(db, [&](int64_t now) { return log_at(db, task_id, summary, now); });
}

Result<std::vector<Activity>> list_activity(Connection& db, std::optional<int64_t> limit) {
  // No limit means 50; 0 or less becomes 1, and 9999 becomes 500. The lower bound matters because
  // SQLite reads a negative LIMIT as no limit.
  const int64_t count = std::clamp(limit.value_or(kDefaultLimit), int64_t{1}, kMaxLimit);
  DW_ASSIGN_OR_RETURN(auto statement,
                      db.prepare("SELECT id, at, task_id, summary FROM plan_activity ORDER BY id DESC LIMIT ?1"));
  statement.bind(1, count);
  std::vector<Activity> entries;
  DW_TRY(statement.each([&](sql::Row& row) {
    Activity& entry = entries.emplace_back();
    entry.id = row.i64("id");
    entry.at = row.i64("at");
    entry.task_id = row.opt_i64("task_id");
    entry.summary = row.text("summary");
  }));
  return entries;
}

}  // namespace dayweaver::plan
