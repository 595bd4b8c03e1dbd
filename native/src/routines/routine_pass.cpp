// The local day, the daily routine pass and due reminders.
#include <algorithm>
#include <span>

#include "plan/journal.h"
#include "routines/routines.h"
#include "support/clock.h"

namespace dayweaver::routines {
namespace {

bool due_on(const Routine& routine, int weekday, const std::string& today) {
  return routine.active && routine.last_run_on != today &&
         std::find(routine.days.begin(), routine.days.end(), weekday) != routine.days.end();
}

// The day's reminder instant, when the routine has one that is still ahead of `now`.
std::optional<int64_t> reminder_time(const Routine& routine, int64_t midnight, int64_t now) {
  if (!routine.remind_minute) return std::nullopt;
  int64_t offset = 0, at = 0;
  if (__builtin_mul_overflow(*routine.remind_minute, int64_t{60}, &offset) ||
      __builtin_add_overflow(midnight, offset, &at) || at <= now) {
    return std::nullopt;
  }
  return at;
}

// One routine's step of the pass, inside the pass's write transaction. The routine is read
// again there: another pass (the runner's or a command's connection, or another process) may
// have run it, changed it or deleted it since the list was read. Answers whether it ran.
Result<bool> run_one(Connection& db, int64_t routine_id, int weekday, const std::string& today, int64_t midnight,
                     int64_t now) {
  Routine routine;
  {
    DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT * FROM routines WHERE id = ?1"));
    statement.bind(1, routine_id);
    DW_ASSIGN_OR_RETURN(auto found, statement.step());
    if (!found) return false;
    DW_ASSIGN_OR_RETURN(auto read, row_to_routine(statement));
    routine = std::move(read);
  }
  if (!due_on(routine, weekday, today)) return false;

  const std::optional<int64_t> remind_at = reminder_time(routine, midnight, now);
  DW_ASSIGN_OR_RETURN(auto open, plan::open_routine_task(db, routine_id));
  int64_t task_id = 0;
  if (open) {
    task_id = *open;
  } else {
    DW_ASSIGN_OR_RETURN(task_id, plan::create_routine_task(db, {.routine_id = routine_id,
                                                                .title = routine.title,
                                                                .project = routine.project,
                                                                .priority = routine.priority,
                                                                .estimate_minutes = routine.estimate_minutes}));
  }
  DW_TRY(plan::move_to_today(db, task_id, remind_at));

  DW_ASSIGN_OR_RETURN(auto ran, db.prepare("UPDATE routines SET last_run_on = ?1 WHERE id = ?2"));
  ran.bind(1, today).bind(2, routine_id);
  DW_TRY(ran.run());
  return true;
}

// The steps of one pass, all in one change (one BEGIN IMMEDIATE transaction, one journal entry):
// the write lock keeps overlapping passes apart for the whole pass, and the pass costs one
// commit rather than one per routine. The first failing step rolls everything back and sets
// `failed_at` to its index.
Result<int64_t> run_steps(Connection& db, std::span<const int64_t> ids, int weekday, const std::string& today,
                          int64_t midnight, int64_t now, size_t& failed_at) {
  DW_ASSIGN_OR_RETURN(auto change, plan::Change::begin(db, plan::kFromRoutines));
  int64_t count = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    auto ran = run_one(db, ids[i], weekday, today, midnight, now);
    if (!ran) {
      failed_at = i;
      return fail(std::move(ran).error());
    }
    if (*ran) ++count;
  }
  DW_TRY(change.commit());
  return count;
}

}  // namespace

LocalDay local_day_of(int64_t now) {
  LocalDay day{local_time::local_date(now), now};
  local_time::Resolved midnight = local_time::resolve(day.date, 0, 0, 0);
  // A skipped midnight has no instant of its own; the pass then counts from `now`.
  if (midnight.kind != local_time::Resolved::Kind::none) day.midnight = midnight.earliest;
  return day;
}

LocalDay local_today() { return local_day_of(now_ts()); }

Result<int64_t> run_routines(Connection& db, const local_time::Date& date, int64_t midnight, int64_t now) {
  const std::string today = date.iso();
  const int weekday = date.weekday();
  DW_ASSIGN_OR_RETURN(auto routines, list_routines(db));
  std::vector<int64_t> due;
  for (const Routine& routine : routines) {
    if (due_on(routine, weekday, today)) due.push_back(routine.id.value_or(0));
  }
  if (due.empty()) return 0;

  size_t failed_at = due.size();
  auto ran = run_steps(db, due, weekday, today, midnight, now, failed_at);
  if (ran || failed_at == 0 || failed_at == due.size()) return ran;
  // A step failed and took the whole transaction with it. The steps before it succeeded and
  // keep their run: they go again in a transaction of their own (each re-reads its routine, so
  // this cannot run anything twice), and the pass still ends with the failing step's error.
  size_t ignored = 0;
  (void)run_steps(db, std::span<const int64_t>(due).first(failed_at), weekday, today, midnight, now, ignored);
  return fail(std::move(ran).error());
}

Result<std::vector<plan::Task>> take_due_reminders(Connection& db, const std::function<int64_t()>& clock) {
  // The reminders raised together are one change: all marked, or none (and raised next time).
  // The time is read once the change holds the write lock, as every stamp is.
  return plan::journalled(db, plan::kFromReminders, [&clock](Connection& db) -> Result<std::vector<plan::Task>> {
    const int64_t now = clock();
    DW_ASSIGN_OR_RETURN(auto ids, plan::due_reminders(db, now));
    std::vector<plan::Task> tasks;
    for (int64_t id : ids) {
      DW_TRY(plan::mark_reminded(db, id, now));
      DW_ASSIGN_OR_RETURN(auto task, plan::load_task(db, id));
      tasks.push_back(std::move(task));
    }
    return tasks;
  });
}

}  // namespace dayweaver::routines
