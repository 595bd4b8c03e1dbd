// Commands over routines.
#include "app/handlers.h"
#include "routines/routines.h"
#include "support/clock.h"

namespace dayweaver::app::handlers {

CommandResult plan_list_routines(AppState& state, const Args&) {
  auto routines = state.with_db([](sql::Connection& db) { return routines::list_routines(db); });
  if (!routines) return fail(std::move(routines).error());
  return routines::to_json(*routines);
}

// Saving runs the day's pass at once, so a new routine due today puts its task on Today
// without waiting for the runner. The answer is the routine as saved, before that pass.
CommandResult plan_save_routine(AppState& state, const Args& args) {
  auto raw = args.value("routine");
  if (!raw) return fail(raw.error());
  auto routine = routines::routine_from_json(*raw);
  if (!routine) return fail(args.invalid("routine", routine.error()));
  auto saved = state.with_db([&](sql::Connection& db) -> Result<routines::Routine> {
    auto stored = routines::save_routine(db, *routine);
    if (!stored) return stored;
    const routines::LocalDay today = routines::local_today();
    DW_TRY(routines::run_routines(db, today.date, today.midnight, now_ts()));
    return stored;
  });
  if (!saved) return fail(std::move(saved).error());
  return routines::to_json(*saved);
}

CommandResult plan_delete_routine(AppState& state, const Args& args) {
  auto id = args.integer("id");
  if (!id) return fail(id.error());
  auto deleted = state.with_db([&](sql::Connection& db) { return routines::delete_routine(db, *id); });
  if (!deleted) return fail(std::move(deleted).error());
  return ordered_json(nullptr);
}

}  // namespace dayweaver::app::handlers
