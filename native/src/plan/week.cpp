// The weekly move of the buckets: once a new local week has begun (on Monday), what the user
// meant to do "next week" is due this week.
#include <limits>

#include "plan/plan.h"
#include "support/local_time.h"

namespace dayweaver::plan {
namespace {

// The plan_meta key holding the Monday ("YYYY-MM-DD") of the last week the buckets moved into.
constexpr const char* kRolledWeekKey = "buckets_rolled_week";

local_time::Date monday_of(const local_time::Date& date) { return date.plus_days(-((date.weekday() + 6) % 7)); }

Result<std::optional<local_time::Date>> rolled_week(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto read, db.prepare("SELECT value FROM plan_meta WHERE key = ?1"));
  read.bind(1, kRolledWeekKey);
  DW_ASSIGN_OR_RETURN(auto found, read.step());
  if (!found) return std::optional<local_time::Date>();
  sql::Row row = read.row();
  std::string value = row.text("value");
  DW_TRY(row.status());
  return local_time::Date::parse_iso(value);
}

}  // namespace

Result<int64_t> roll_week_over(Connection& db, int64_t now) {
  const local_time::Date week = monday_of(local_time::local_date(now));
  // Most passes find this week's move made and take no write lock.
  DW_ASSIGN_OR_RETURN(auto seen, rolled_week(db));
  if (seen && *seen >= week) return 0;  // made (or the clock went back)
  // The record is read again under the write lock: the window's runner and an MCP server may
  // both see the new week at once, and only the first of them moves anything.
  DW_ASSIGN_OR_RETURN(auto transaction, sql::Transaction::begin(db, sql::Transaction::Kind::immediate));
  DW_ASSIGN_OR_RETURN(auto rolled, rolled_week(db));
  if (rolled && *rolled >= week) return 0;

  // Without a record (a plan from before the weekly move) only the tasks untouched since before
  // this week began surely belong to last week's "next week".
  const int64_t week_began = rolled ? std::numeric_limits<int64_t>::max() : local_time::local_midnight(week);
  DW_ASSIGN_OR_RETURN(auto move, db.prepare("UPDATE tasks SET bucket = 'this_week' "
                                            "WHERE bucket = 'next_week' AND status != 'done' AND updated_at < ?1"));
  move.bind(1, week_began);
  DW_TRY(move.run());
  const int64_t moved = db.changes();

  DW_ASSIGN_OR_RETURN(auto record, db.prepare("INSERT INTO plan_meta (key, value) VALUES (?1, ?2) "
                                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
  record.bind(1, kRolledWeekKey).bind(2, week.iso());
  DW_TRY(record.run());
  if (moved > 0) {
    DW_TRY(log(db, std::nullopt,
               "Moved " + std::to_string(moved) + (moved == 1 ? " task" : " tasks") + " from Next week to This week"));
  }
  DW_TRY(transaction.commit());
  return moved;
}

Status upkeep_at_start(Connection& db, int64_t now) {
  DW_TRY(stop_timers_of_done_tasks(db, now));
  DW_TRY(roll_week_over(db, now));
  return {};
}

}  // namespace dayweaver::plan
