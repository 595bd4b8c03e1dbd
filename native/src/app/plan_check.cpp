#include "app/plan_check.h"

#include "plan/plan.h"

namespace dayweaver::app {
namespace {

// A path as one shell word: in single quotes, with each single quote written as '\''.
std::string shell_word(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

DamageNotice damage_notice(const std::filesystem::path& db_path, const std::string& problem,
                           const std::optional<std::filesystem::path>& snapshot) {
  DamageNotice notice;
  notice.title = "Your plan file is damaged";
  notice.body = "Dayweaver found damage in " + db_path.string() + " (" + problem +
                ") and has stopped saving changes, so that nothing more is lost.\n\n";
  if (snapshot) {
    notice.body += "The newest good snapshot is " + snapshot->string() +
                   ". To go back to it, quit Dayweaver and run in a terminal:\n\ncp " + shell_word(*snapshot) + " " +
                   shell_word(db_path) + " && rm -f " + shell_word(db_path.string() + "-wal") + " " +
                   shell_word(db_path.string() + "-shm");
  } else {
    notice.body += "There is no good snapshot to go back to yet. Quit Dayweaver and keep a copy of " +
                   db_path.parent_path().string() + " before trying anything else.";
  }
  return notice;
}

Status snapshot_before_update(AppState& state, int64_t now) {
  return state.with_db([&](sql::Connection& db) -> Status {
    if (state.writing_stopped()) return {};
    DW_TRY(plan::take_snapshot(db, now));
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
    if (plan::snapshot_due(*db, now)) (void)plan::take_snapshot(*db, now);  // tried again at the next start
    return;
  }
  stop_writing();
  tell(damage_notice(db_path, sound.error(), plan::newest_good_snapshot(*db)));
}

}  // namespace dayweaver::app
