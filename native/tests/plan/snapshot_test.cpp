#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include "plan/plan.h"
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

TEST(Snapshots, AreWholeSingleFilesNamedByLocalTimeAndTheNewestSevenAreKept) {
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

  // Two in the same second both stay; past seven, the oldest go.
  ASSERT_TRUE(take_snapshot(t.db, kSomeNow));
  for (int day = 1; day <= 7; ++day) ASSERT_TRUE(take_snapshot(t.db, kSomeNow + day * 86'400));
  const auto kept = names_in(first->parent_path());
  ASSERT_EQ(kept.size(), kKeptSnapshots);
  EXPECT_EQ(kept.front(), "dayweaver-2026-03-11-130000.sqlite");
  EXPECT_EQ(kept.back(), "dayweaver-2026-03-17-130000.sqlite");
}

TEST(Snapshots, TheCheckNoticesDamageAndTheNewestGoodSnapshotIsNamed) {
  TestDb t;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(create_task(t.db, "Task " + std::to_string(i), std::nullopt, std::nullopt));
  EXPECT_TRUE(quick_check(t.db));
  EXPECT_FALSE(newest_good_snapshot(t.db));
  auto good = take_snapshot(t.db, kSomeNow);
  auto bad = take_snapshot(t.db, kSomeNow + 60);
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
