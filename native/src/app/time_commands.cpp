// Commands over the time entries of a task: each answers the task with its entries.
#include "app/handlers.h"
#include "plan/plan.h"

namespace dayweaver::app::handlers {

// The one read among these commands, which is why it uses with_db() and not change(). None of the
// commands here is in kBatchable, so a batch cannot edit time entries.
CommandResult plan_time_entries(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  return answer(state.with_db([&](sql::Connection& db) { return plan::task_time(db, id); }));
}

CommandResult plan_add_time(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto start, args.integer("start"));
  DW_ASSIGN_OR_RETURN(auto end, args.integer("end"));
  // Start and end go on unchecked; a reversed or overlapping period is for plan::add_time() to
  // judge, and its error becomes the answer.
  return answer(state.change([&](sql::Connection& db) { return plan::add_time(db, id, start, end); }));
}

CommandResult plan_change_time(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto entry, args.integer("entryId"));
  DW_ASSIGN_OR_RETURN(auto start, args.integer("start"));
  DW_ASSIGN_OR_RETURN(auto end, args.integer("end"));
  // All four arguments are integers, so their order matters and the compiler will not catch a
  // mix-up: task, entry, start, end.
  return answer(state.change([&](sql::Connection& db) { return plan::change_time(db, id, entry, start, end); }));
}

CommandResult plan_split_time(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto entry, args.integer("entryId"));
  // The moment of the split is not compared with the entry's bounds here, because the entry has
  // not been read yet; that can be done just inside the change.
  DW_ASSIGN_OR_RETURN(auto at, args.integer("at"));
  return answer(state.change([&](sql::Connection& db) { return plan::split_time(db, id, entry, at); }));
}

CommandResult plan_move_time(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto entry, args.integer("entryId"));
  DW_ASSIGN_OR_RETURN(auto to, args.integer("toTask"));
  // The id is the task the entry belongs to now and "toTask" the one it goes to; swapping them
  // would still compile.
  return answer(state.change([&](sql::Connection& db) { return plan::move_time(db, id, entry, to); }));
}

CommandResult plan_remove_time(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto entry, args.integer("entryId"));
  // The task outlives its entry, so this answers with a value, unlike plan_delete_task, which
  // answers null.
  return answer(state.change([&](sql::Connection& db) { return plan::remove_time(db, id, entry); }));
}

}  // namespace dayweaver::app::handlers
