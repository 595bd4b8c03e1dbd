// Commands of the Settings card "Your other computers".
#include "app/handlers.h"
#include "support/text.h"
#include "sync/sync.h"

namespace dayweaver::app::handlers {

namespace {

constexpr size_t kMaxNameBytes = 240;

}  // namespace

CommandResult sync_status(AppState& state, const Args&) {
  return state.with_db([](sql::Connection& db) { return sync::sync_status(db); });
}

// Turns syncing on and looks at the folder at once, so the card shows what is there.
CommandResult sync_start(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto folder, args.string("folder"));
  return state.with_db([&](sql::Connection& db) -> Result<ordered_json> {
    DW_TRY(sync::start_syncing(db, folder));
    DW_TRY(sync::look(db, sync::now_ms()));
    return sync::sync_status(db);
  });
}

CommandResult sync_stop(AppState& state, const Args&) {
  return state.with_db([](sql::Connection& db) -> Result<ordered_json> {
    DW_TRY(sync::stop_syncing(db));
    return sync::sync_status(db);
  });
}

CommandResult sync_rename(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto raw, args.string("name"));
  const std::string name(text::trim(raw));
  if (name.empty()) return fail("Give this computer a name.");
  if (name.size() > kMaxNameBytes) return fail("That name is too long.");
  return state.with_db([&](sql::Connection& db) -> Result<ordered_json> {
    DW_TRY(sync::rename_computer(db, name));
    return sync::sync_status(db);
  });
}

}  // namespace dayweaver::app::handlers
