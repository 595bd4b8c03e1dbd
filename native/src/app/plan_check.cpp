#include "app/plan_check.h"

#include "plan/damage.h"
#include "plan/plan.h"

namespace dayweaver::app {

DamageNotice damage_notice(const std::filesystem::path& db_path, const std::string& problem,
                           const std::optional<std::filesystem::path>& snapshot, int64_t now) {
  DamageNotice notice;
  notice.title = "Your plan file is damaged";
  notice.body = "Dayweaver found damage in " + db_path.string() + " (" + problem +
                ") and has stopped saving changes, so that nothing more is lost.\n\n" +
                plan::way_back(db_path, snapshot, now);
  return notice;
}

Status snapshot_before_update(AppState& state, int64_t now, std::string_view version) {
  return state.with_db([&](sql::Connection& db) -> Status {
    if (state.writing_stopped()) return {};
    DW_TRY(plan::take_snapshot(db, now, plan::SnapshotKind::BeforeUpdate, version));
    return {};
  });
}

void check_plan(const std::filesystem::path& db_path, int64_t now, const std::function<void()>& stop_writing,
                const std::function<void(const DamageNotice&)>& tell) {
  auto db = plan::open_connection(db_path.string());
  if (!db) return;
  // A damaged file is not copied over the snapshots that could bring it back.
  Status sound = plan::quick_check(*db);
  if (sound) {
    // A plan put back from a snapshot is sound again: every mode may write to it.
    plan::clear_damage_mark(db_path);
    if (plan::snapshot_due(*db, now)) (void)plan::take_snapshot(*db, now);  // tried again at the next start
    return;
  }
  // Told to every mode (MCP servers too) before this one stops writing.
  plan::mark_damaged(db_path, sound.error());
  stop_writing();
  tell(damage_notice(db_path, sound.error(), plan::newest_good_snapshot(*db), now));
}

}  // namespace dayweaver::app
