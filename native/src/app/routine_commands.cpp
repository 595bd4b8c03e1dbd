// Commands over routines.
#include "app/handlers.h"
#include "routines/routines.h"
#include "support/clock.h"

namespace dayweaver::app::handlers {

CommandResult plan_list_routines(AppState& state, const Args&) {
  DW_ASSIGN_OR_RETURN(auto routines, state.with_db([](sql::Connection& db) { return routines::list_routines(db); }));
  return routines::to_json(routines);
}

// Saving runs the day's pass at once, so a new routine due today puts its task on Today
// without waiting for the runner. The answer is the routine as saved, before that pass.
CommandResult plan_save_routine(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto raw, args.value("routine"));
  auto routine = routines::routine_from_json(raw);
  if (!routine) return fail(args.invalid("routine", routine.error()));
  auto saved = state.change([&](sql::Connection& db) -> Result<routines::Routine> {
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
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_TRY(state.change([&](sql::Connection& db) { return routines::delete_routine(db, id); }));
  return ordered_json(nullptr);
}

}  // namespace dayweaver::app::handlers
