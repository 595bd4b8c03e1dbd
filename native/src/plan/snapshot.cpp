// Snapshots of the plan file and the check that notices damage.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <ranges>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "plan/damage.h"
#include "plan/plan.h"
#include "support/files.h"
#include "support/local_time.h"

namespace dayweaver::plan {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "dayweaver-";
constexpr std::string_view kSuffix = ".sqlite";
constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kImportWord = "-import";
constexpr std::string_view kUpdateWord = "-update-";

// The word a kind adds to the name.
std::string kind_word(SnapshotKind kind, std::string_view version) {
  switch (kind) {
    case SnapshotKind::Day: return "";
    case SnapshotKind::BeforeImport: return std::string(kImportWord);
    case SnapshotKind::BeforeUpdate: {
      // A version is a semantic version; anything else in it would not be a file name's.
      std::string word(kUpdateWord);
      for (char c : version) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+') word += c;
      }
      return word;
    }
  }
  return "";
}

// Snapshot names sort by the local time they were taken: "dayweaver-2026-03-10-120000.sqlite".
std::string name_at(int64_t now, int attempt, const std::string& word) {
  const auto local = local_time::local_datetime(now);
  char time[16];
  std::snprintf(time, sizeof time, "-%02d%02d%02d", local.hour, local.minute, local.second);
  std::string name = std::string(kPrefix) + local.date.iso() + time;
  if (attempt > 0) {
    // Appended in two steps: GCC 12 at -O3 misreads `"-" + std::string&&` as an overlapping copy.
    name += '-';
    name += std::to_string(attempt);
  }
  name += word;
  name += kSuffix;
  return name;
}

// Where a snapshot stands in time: its local time stamp, then the attempt number a second
// snapshot of the same second carries ("-1" would otherwise sort before ".sqlite").
std::pair<std::string, int> taken(const fs::path& snapshot) {
  constexpr size_t kStampSize = std::string_view("2026-03-10-120000").size();
  const std::string name = snapshot.filename().string();
  const std::string_view rest = std::string_view(name).substr(std::min(name.size(), kPrefix.size()));
  const std::string_view stamp = rest.substr(0, std::min(rest.size(), kStampSize));
  std::string_view after = rest.substr(stamp.size());
  int attempt = 0;
  if (after.size() > 1 && after[0] == '-') {
    after.remove_prefix(1);
    while (!after.empty() && after[0] >= '0' && after[0] <= '9' && attempt < 1'000'000) {
      attempt = attempt * 10 + (after[0] - '0');
      after.remove_prefix(1);
    }
  }
  return {std::string(stamp), attempt};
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
  std::ranges::sort(found, {}, taken);
  return found;
}

// The local date a snapshot's name gives, if it is one.
std::optional<local_time::Date> date_of(const fs::path& snapshot) {
  const std::string name = snapshot.filename().string();
  if (name.size() < kPrefix.size() + 10) return std::nullopt;
  return local_time::Date::parse_iso(std::string_view(name).substr(kPrefix.size(), 10));
}

bool taken_before_an_event(const fs::path& snapshot) {
  const std::string name = snapshot.stem().string();
  return name.ends_with(kImportWord) || name.find(kUpdateWord) != std::string::npos;
}

// Keeps the newest snapshot of each of the last days and those before imports and updates of
// the last weeks (plan.h); removes the rest. Snapshots dated after today (a clock set back) are
// kept: they may be the newest there is.
void rotate(const fs::path& folder, int64_t now) {
  const int64_t today = local_time::local_date(now).days_since_epoch();
  std::vector<fs::path> snapshots = snapshots_in(folder);
  std::optional<local_time::Date> newer_date;  // the date of the snapshot after this one
  std::error_code error;
  for (const fs::path& snapshot : std::views::reverse(snapshots)) {
    const std::optional<local_time::Date> date = date_of(snapshot);
    if (!date) continue;
    const int64_t age = today - date->days_since_epoch();
    const bool newest_of_its_day = newer_date != date;
    newer_date = date;
    if (newest_of_its_day && age < kDailySnapshotDays) continue;
    if (taken_before_an_event(snapshot) && age < kEventSnapshotDays) continue;
    fs::remove(snapshot, error);
  }
}

}  // namespace

std::filesystem::path snapshot_folder(Connection& db) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  return fs::path(file ? file : "").parent_path() / "snapshots";
}

Result<std::filesystem::path> take_snapshot(Connection& db, int64_t now, SnapshotKind kind, std::string_view version) {
  const fs::path folder = snapshot_folder(db);
  const std::string word = kind_word(kind, version);
  if (kind == SnapshotKind::BeforeUpdate) {
    for (const fs::path& snapshot : snapshots_in(folder)) {
      if (snapshot.filename().string().ends_with(word + std::string(kSuffix))) return snapshot;
    }
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Couldn't make a snapshot of the plan: " + error.message());
  fs::path target;
  for (int attempt = 0; target.empty() || fs::exists(target, error); ++attempt)
    target = folder / name_at(now, attempt, word);
  // Written under another name and renamed when whole: a snapshot that exists is complete.
  const fs::path partial = target.string() + std::string(kPartial);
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
  if (Status placed = files::commit_file(partial, target); !placed) {
    fs::remove(partial, error);
    return fail("Couldn't make a snapshot of the plan: " + placed.error());
  }
  rotate(folder, now);
  return target;
}

void clear_partial_snapshots(Connection& db) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(snapshot_folder(db), error)) {
    const std::string name = entry.path().filename().string();
    // The copy, and the journal SQLite may have left beside it.
    if (name.starts_with(kPrefix) && name.find(std::string(kSuffix) + std::string(kPartial)) != std::string::npos)
      fs::remove(entry.path(), error);
  }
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
