// Snapshots of the plan file and the check that notices damage.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ranges>
#include <system_error>
#include <vector>

#include "plan/damage.h"
#include "plan/plan.h"
#include "support/local_time.h"

namespace dayweaver::plan {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "dayweaver-";
constexpr std::string_view kSuffix = ".sqlite";

// Snapshot names sort by the local time they were taken: "dayweaver-2026-03-10-120000.sqlite".
std::string name_at(int64_t now, int attempt) {
  const auto local = local_time::local_datetime(now);
  char time[16];
  std::snprintf(time, sizeof time, "-%02d%02d%02d", local.hour, local.minute, local.second);
  std::string name = std::string(kPrefix) + local.date.iso() + time;
  if (attempt > 0) {
    // Appended in two steps: GCC 12 at -O3 misreads `"-" + std::string&&` as an overlapping copy.
    name += '-';
    name += std::to_string(attempt);
  }
  return name + std::string(kSuffix);
}

// The snapshots in the folder, oldest first.
std::vector<fs::path> snapshots_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kPrefix) && name.ends_with(kSuffix) && entry.is_regular_file(error))
      found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::filesystem::path snapshot_folder(Connection& db) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  return fs::path(file ? file : "").parent_path() / "snapshots";
}

Result<std::filesystem::path> take_snapshot(Connection& db, int64_t now) {
  const fs::path folder = snapshot_folder(db);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Couldn't make a snapshot of the plan: " + error.message());
  fs::path target;
  for (int attempt = 0; target.empty() || fs::exists(target, error); ++attempt) target = folder / name_at(now, attempt);
  // Written under another name and renamed when whole: a snapshot that exists is complete.
  const fs::path partial = target.string() + ".partial";
  {
    auto copy = Connection::open(partial.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (!copy) return fail("Couldn't make a snapshot of the plan: " + copy.error());
    // The online backup reads one consistent state of the plan while others go on writing.
    sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", db.handle(), "main");
    if (!backup) return fail("Couldn't make a snapshot of the plan: " + copy->error_message());
    int step = sqlite3_backup_step(backup, -1);
    int finished = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finished != SQLITE_OK) {
      std::string message = copy->error_message();
      fs::remove(partial, error);
      return fail("Couldn't make a snapshot of the plan: " + message);
    }
    // One self-contained file: restoring it is a single copy.
    if (auto single = copy->execute("PRAGMA journal_mode = DELETE"); !single) {
      fs::remove(partial, error);
      return fail("Couldn't make a snapshot of the plan: " + single.error());
    }
  }
  fs::rename(partial, target, error);
  if (error) {
    fs::remove(partial, error);
    return fail("Couldn't make a snapshot of the plan: " + error.message());
  }
  std::vector<fs::path> kept = snapshots_in(folder);
  for (size_t i = 0; i + kKeptSnapshots < kept.size(); ++i) fs::remove(kept[i], error);
  return target;
}

bool snapshot_due(Connection& db, int64_t now) {
  const std::string today = std::string(kPrefix) + local_time::local_date(now).iso() + "-";
  for (const fs::path& snapshot : snapshots_in(snapshot_folder(db))) {
    if (snapshot.filename().string().starts_with(today)) return false;
  }
  return true;
}

Status quick_check(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto check, db.prepare("PRAGMA quick_check"));
  std::string first;
  DW_TRY(check.each([&](sql::Row& row) {
    if (first.empty()) first = row.text("quick_check");
  }));
  if (first == "ok") return {};
  return fail(first.empty() ? "the check found nothing to read" : first);
}

std::optional<std::filesystem::path> newest_good_snapshot(Connection& db) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  return newest_good_snapshot(fs::path(file ? file : ""));
}

std::optional<std::filesystem::path> newest_good_snapshot(const std::filesystem::path& db_path) {
  std::vector<fs::path> snapshots = snapshots_in(db_path.parent_path() / "snapshots");
  for (const fs::path& snapshot : std::views::reverse(snapshots)) {
    auto copy = Connection::open(snapshot.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (copy && quick_check(*copy)) return snapshot;
  }
  return std::nullopt;
}

}  // namespace dayweaver::plan
