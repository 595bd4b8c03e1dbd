#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include "plan/plan.h"
#include "support/local_time.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

namespace fs = std::filesystem;
using testkit::kSomeNow;
using testkit::ScopedTz;
using testkit::TestDb;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Snapshots, AreWholeSingleFilesNamedByLocalTime) {
  ScopedTz tz("Europe/Berlin");
  TestDb t;
  ASSERT_TRUE(create_task(t.db, "Kept in the copy", std::nullopt, std::nullopt));
  EXPECT_TRUE(snapshot_due(t.db, kSomeNow));
  auto first = take_snapshot(t.db, kSomeNow);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->filename(), "dayweaver-2026-03-10-130000.sqlite");
  EXPECT_EQ(first->parent_path(), fs::path(t.path).parent_path() / "snapshots");
  EXPECT_FALSE(snapshot_due(t.db, kSomeNow + 3600));
  EXPECT_TRUE(snapshot_due(t.db, kSomeNow + 86'400));

  // The copy stands alone: no write-ahead log beside it, and it holds the plan.
  EXPECT_EQ(names_in(first->parent_path()), std::vector<std::string>{"dayweaver-2026-03-10-130000.sqlite"});
  auto copy = sql::Connection::open(first->string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(copy);
  EXPECT_EQ(load_task(*copy, 1)->title, "Kept in the copy");

  // A second one in the same second gets a name of its own, and is the day's newest.
  auto second = take_snapshot(t.db, kSomeNow);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(names_in(first->parent_path()), std::vector<std::string>{"dayweaver-2026-03-10-130000-1.sqlite"});
}

// Forty days of use on a fake clock: a day's snapshot each noon, one before an import on days
// 5, 15, 25 and 35, one before an update on day 38, and on the last day sixteen more (an
// update refused again and again once took one each time).
TEST(Snapshots, AreKeptByDayAndThoseBeforeImportsAndUpdatesForAMonth) {
  ScopedTz tz("UTC");
  TestDb t;
  constexpr int64_t kDay = 86'400;
  const auto name = [](int day, const char* time, const std::string& word = "") {
    return "dayweaver-" + local_time::local_date(kSomeNow + day * kDay).iso() + "-" + time + word + ".sqlite";
  };
  for (int day = 0; day < 40; ++day) {
    ASSERT_TRUE(take_snapshot(t.db, kSomeNow + day * kDay));
    if (day % 10 == 5) {
      ASSERT_TRUE(take_snapshot(t.db, kSomeNow + day * kDay + 3600, SnapshotKind::BeforeImport));
    }
    if (day == 38) {
      ASSERT_TRUE(take_snapshot(t.db, kSomeNow + day * kDay + 3600, SnapshotKind::BeforeUpdate, "0.3.0"));
    }
  }
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(take_snapshot(t.db, kSomeNow + 39 * kDay + 7200 + i));
  std::vector<std::string> expected = {
      name(15, "130000", "-import"),
      name(25, "130000", "-import"),  // before imports, under 30 days old
      name(33, "120000"),
      name(34, "120000"),
      name(35, "130000", "-import"),  // the newest of its day
      name(36, "120000"),
      name(37, "120000"),
      name(38, "130000", "-update-0.3.0"),
      name(39, "140015"),  // the newest of today
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(snapshot_folder(t.db)), expected);
}

// A copy cut short by a stop is no snapshot: it neither counts as the day's nor is named as one
// to go back to, and the next start removes it.
TEST(Snapshots, ACopyCutShortIsNeverCountedAndIsClearedAtTheNextStart) {
  ScopedTz tz("UTC");
  TestDb t;
  auto kept = take_snapshot(t.db, kSomeNow - 86'400);
  ASSERT_TRUE(kept);
  const fs::path folder = snapshot_folder(t.db);
  const std::string cut = "dayweaver-" + local_time::local_date(kSomeNow).iso() + "-120000.sqlite.partial";
  std::ofstream(folder / cut) << "half a copy";
  std::ofstream(folder / (cut + "-journal")) << "its journal";
  EXPECT_TRUE(snapshot_due(t.db, kSomeNow));
  EXPECT_EQ(newest_good_snapshot(t.db), *kept);
  clear_partial_snapshots(t.db);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{kept->filename().string()});
}

TEST(Snapshots, TheCheckNoticesDamageAndTheNewestGoodSnapshotIsNamed) {
  TestDb t;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(create_task(t.db, "Task " + std::to_string(i), std::nullopt, std::nullopt));
  EXPECT_TRUE(quick_check(t.db));
  EXPECT_FALSE(newest_good_snapshot(t.db));
  auto good = take_snapshot(t.db, kSomeNow - 86'400);
  auto bad = take_snapshot(t.db, kSomeNow);
  ASSERT_TRUE(good && bad);
  // Scribbles over the pages after the first, as a failing disk might.
  auto damage = [](const fs::path& file) {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(4096 + 100);
    const std::string junk(8192, '\x5A');
    bytes.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  };
  damage(*bad);
  EXPECT_EQ(newest_good_snapshot(t.db), *good);

  ASSERT_TRUE(t.db.execute("PRAGMA wal_checkpoint(TRUNCATE)"));
  damage(t.path);
  auto reopened = t.another_connection();
  EXPECT_FALSE(quick_check(reopened));
}

}  // namespace
}  // namespace dayweaver::plan
