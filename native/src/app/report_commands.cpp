// The period report and the text export.
#include "app/handlers.h"
#include "reports/reports.h"
#include "support/clock.h"

namespace dayweaver::app::handlers {

CommandResult plan_report(AppState& state, const Args& args) {
  auto from = args.integer("from");
  if (!from) return fail(from.error());
  auto to = args.integer("to");
  if (!to) return fail(to.error());
  auto report = state.with_db([&](sql::Connection& db) { return reports::build_report(db, *from, *to, now_ts()); });
  if (!report) return fail(std::move(report).error());
  return reports::to_json(*report);
}

// Touches no database, so it takes no lock.
CommandResult save_text_file(AppState&, const Args& args) {
  auto path = args.string("path");
  if (!path) return fail(path.error());
  auto contents = args.string("contents");
  if (!contents) return fail(contents.error());
  auto saved = reports::save_text_file(*path, *contents);
  if (!saved) return fail(std::move(saved).error());
  return ordered_json(nullptr);
}

}  // namespace dayweaver::app::handlers
