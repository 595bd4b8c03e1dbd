// The period report and the text export.
#include "app/handlers.h"
#include "reports/reports.h"
#include "support/clock.h"

namespace dayweaver::app::handlers {

CommandResult plan_report(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto from, args.integer("from"));
  DW_ASSIGN_OR_RETURN(auto to, args.integer("to"));
  // The clock is read inside the lambda, once the database has been handed over, so time spent
  // waiting for it does not make the report's "now" stale.
  DW_ASSIGN_OR_RETURN(
      auto report, state.with_db([&](sql::Connection& db) { return reports::build_report(db, from, to, now_ts()); }));
  // The conversion runs after with_db() has returned, so the report must own its data and not
  // point into the database.
  return reports::to_json(report);
}

// The order of from and to is not checked in any of the three range commands; a reversed or empty
// range reaches the reports functions as given. This is the one that passes them no current time.
CommandResult plan_report_csv(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto from, args.integer("from"));
  DW_ASSIGN_OR_RETURN(auto to, args.integer("to"));
  DW_ASSIGN_OR_RETURN(auto csv, state.with_db([&](sql::Connection& db) { return reports::entries_csv(db, from, to); }));
  // The whole CSV text is answered as one JSON string, so it is built in memory first; writing it
  // to disk is a separate command, save_text_file.
  return ordered_json(std::move(csv));
}

CommandResult plan_tracked_time(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto from, args.integer("from"));
  DW_ASSIGN_OR_RETURN(auto to, args.integer("to"));
  DW_ASSIGN_OR_RETURN(
      auto tracked, state.with_db([&](sql::Connection& db) { return reports::tracked_time(db, from, to, now_ts()); }));
  return reports::to_json(tracked);
}

// Touches no database, so it takes no lock.
CommandResult save_text_file(AppState&, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto path, args.string("path"));
  DW_ASSIGN_OR_RETURN(auto contents, args.string("contents"));
  // A failed write leaves here as the command's error, so null means the save reported success.
  DW_TRY(reports::save_text_file(path, contents));
  return ordered_json(nullptr);
}

}  // namespace dayweaver::app::handlers
