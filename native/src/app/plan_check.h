#pragma once
// Noticing a damaged plan file in the desktop app, and the way back.
//
// Threads: check_plan() runs on a thread of its own with its own connection; the callbacks it
// is handed must be safe to call from that thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace dayweaver::app {

// What the user is told: the problem, that writing stopped, the newest good snapshot (if any)
// and the commands that put it in place (plan::way_back, with a folder named by `now`).
struct DamageNotice {
  std::string title;
  std::string body;
};
DamageNotice damage_notice(const std::filesystem::path& db_path, const std::string& problem,
                           const std::optional<std::filesystem::path>& snapshot, int64_t now);

// Runs the quick check. A sound plan gets the day's snapshot when none was taken today, and
// loses the damage marker a restore may have left; on damage no snapshot is taken (it would
// push out the good ones), the marker is left beside the plan, `stop_writing` is called, then
// `tell` with the notice. A plan that cannot be opened here is left to the commands, which
// report it themselves.
void check_plan(const std::filesystem::path& db_path, int64_t now, const std::function<void()>& stop_writing,
                const std::function<void(const DamageNotice&)>& tell);

// Before an update replaces the program: the plan as it was, to go back to should the new
// version change it in a way the user does not want. A plan found damaged is not copied (it
// would push out the good snapshots), and the update goes on. One per `version`: a retried
// install of the same version keeps the snapshot of its first try.
Status snapshot_before_update(AppState& state, int64_t now, std::string_view version);

}  // namespace dayweaver::app
