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

namespace dayweaver::app {

// What the user is told: the problem, that writing stopped, the newest good snapshot (if any)
// and the command that puts it back in place.
struct DamageNotice {
  std::string title;
  std::string body;
};
DamageNotice damage_notice(const std::filesystem::path& db_path, const std::string& problem,
                           const std::optional<std::filesystem::path>& snapshot);

// Takes the day's snapshot when none was taken today, then runs the quick check; on damage it
// calls `stop_writing`, then `tell` with the notice. A plan that cannot be opened here is left
// to the commands, which report it themselves.
void check_plan(const std::filesystem::path& db_path, int64_t now, const std::function<void()>& stop_writing,
                const std::function<void(const DamageNotice&)>& tell);

}  // namespace dayweaver::app
