// Commands that find the older organizer's data file and bring it into the plan.
#include "app/handlers.h"
#include "legacy/legacy.h"
#include "plan/plan.h"
#include "support/clock.h"
#include "support/text.h"

namespace dayweaver::app::handlers {

// The file system is searched before the plan lock is taken, so a slow disk never holds it.
CommandResult dayweaver_status(AppState& state, const Args&) {
  legacy::DayweaverStatus status;
  if (auto found = legacy::find_database()) status.path = text::lossy_utf8(found->native());
  auto imported_at =
      state.with_db([](sql::Connection& db) -> Result<std::optional<int64_t>> { return legacy::imported_at(db); });
  if (!imported_at) return fail(std::move(imported_at).error());
  status.imported_at = *imported_at;
  return legacy::to_json(status);
}

CommandResult dayweaver_import(AppState& state, const Args&) {
  auto found = legacy::find_database();
  if (!found) return fail("Couldn't find Dayweaver's data on this computer.");
  const int64_t now = now_ts();
  auto summary = state.with_db([&](sql::Connection& db) -> Result<legacy::ImportSummary> {
    // A damaged plan is not copied over the good snapshots; nothing could be written anyway.
    if (state.writing_stopped()) return fail(kReadOnly);
    // The plan as it was, to go back to should the import bring in something unwanted.
    DW_TRY(plan::take_snapshot(db, now, plan::SnapshotKind::BeforeImport));
    return legacy::import_database(db, *found, now);
  });
  if (!summary) return fail(std::move(summary).error());
  return legacy::to_json(*summary);
}

}  // namespace dayweaver::app::handlers
