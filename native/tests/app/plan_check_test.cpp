/*
 * Checks how a damaged plan file is found, reported and kept from being written to, and when
 * snapshots are taken. check_plan either takes the day's snapshot of a sound file or calls back to
 * stop writing and to tell the user. The marker that goes with the database file carries the
 * finding to later commands, which refuse changes but still read. The time is passed in as a
 * number, so a later start or another day is plain addition to kSomeNow.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/plan_check.h"
#include "plan/damage.h"
#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

namespace fs = std::filesystem;
using testkit::kSomeNow;
using testkit::TestApp;

// Scribbles over the pages after the first, as a failing disk might.
void damage(const fs::path& file) {
  // Opened for reading too, because `out` alone would empty the file.
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  // With pages of 4096 bytes, the junk covers bytes 4196 to 12,387: most of the second page, all
  // of the third and the start of the fourth. The first page, which holds SQLite's header, stays
  // whole.
  bytes.seekp(4096 + 100);
  const std::string junk(8192, '\x5A');
  bytes.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(PlanCheck, ASoundPlanGetsTheDaysSnapshotOnce) {
  TestApp app;
  const fs::path db_path = app.dir.file("dayweaver.sqlite");
  // Left by a damage found before the plan was put back from a snapshot: a sound plan clears it.
  plan::mark_damaged(db_path, "row 3 missing from index");
  // The file itself is sound here, so it is the marker alone that refuses the write.
  ASSERT_FALSE(app.call("plan_create_task", {{"title", "Refused"}}));
  int told = 0;
  // Two starts an hour apart on the same day. The first clears the marker and takes the snapshot;
  // the second finds that snapshot and takes none.
  for (int start = 0; start < 2; ++start) {
    check_plan(
        db_path, kSomeNow + start * 3600, [] { FAIL() << "a sound plan keeps writing"; },
        [&](const DamageNotice&) { ++told; });
  }
  EXPECT_EQ(told, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(app.dir.path() / "snapshots"), fs::directory_iterator()), 1);
  ASSERT_TRUE(app.call("plan_create_task", {{"title", "Still writing"}}));
}

TEST(PlanCheck, DamageStopsWritingAndNamesTheNewestGoodSnapshotWithTheCommandThatRestoresIt) {
  TestApp app;
  const fs::path db_path = app.dir.file("dayweaver.sqlite");
  // Enough tasks to fill the pages that damage() writes over.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(app.call("plan_create_task", {{"title", "Task " + std::to_string(i)}}));
  check_plan(
      db_path, kSomeNow, [] {}, [](const DamageNotice&) {});  // the day's snapshot
  // Moves everything from the write-ahead log into the main file and empties the log. Otherwise
  // SQLite could read good copies of the pages from the log and miss the damage.
  ASSERT_TRUE(app.state.with_db([](sql::Connection& db) { return db.execute("PRAGMA wal_checkpoint(TRUNCATE)"); }));
  damage(db_path);

  std::optional<DamageNotice> told;
  // A day later, when a new snapshot would be due if the file were sound.
  check_plan(
      db_path, kSomeNow + 86'400, [&] { ASSERT_TRUE(app.state.stop_writing()); },
      [&](const DamageNotice& notice) { told = notice; });
  ASSERT_TRUE(told);
  EXPECT_EQ(told->title, "Your plan file is damaged");
  // There is just one snapshot, so the first entry of the folder is the good one.
  const fs::path snapshot = *fs::directory_iterator(app.dir.path() / "snapshots");
  EXPECT_NE(told->body.find("The newest good snapshot is " + snapshot.string()), std::string::npos) << told->body;
  EXPECT_NE(told->body.find("cd '" + app.dir.path().string() + "' && mkdir 'damaged-"), std::string::npos)
      << told->body;
  // The star stands outside the quotes so that the shell expands it and the files SQLite keeps
  // beside the database, such as the log, move away too. A log left behind would not belong to the
  // restored copy.
  EXPECT_NE(told->body.find("&& mv 'dayweaver.sqlite'* 'damaged-"), std::string::npos) << told->body;
  EXPECT_NE(told->body.find("/ && cp '" + snapshot.string() + "' 'dayweaver.sqlite'"), std::string::npos) << told->body;
  // No snapshot of the damaged file pushes the good one out, and nothing more is written: every
  // mode is told through the marker, with the same way back.
  EXPECT_EQ(std::distance(fs::directory_iterator(app.dir.path() / "snapshots"), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(plan::damage_marker(db_path)));
  auto refused = app.call("plan_add_note", {{"body", "lost?"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(
      refused.error().starts_with("Dayweaver can't save changes: the plan file " + db_path.string() + " is damaged ("))
      << refused.error();
  EXPECT_NE(refused.error().find("The newest good snapshot is " + snapshot.string()), std::string::npos);
  EXPECT_TRUE(app.call("plan_list_notes"));  // reads go on where they can
}

TEST(PlanCheck, ADamageErrorOnAnyConnectionMarksThePlanAndRefusesWrites) {
  TestApp app;
  const fs::path db_path = app.dir.file("dayweaver.sqlite");
  ASSERT_TRUE(app.call("plan_create_task", {{"title", "Kept"}}));
  // As SQLite answers an operation that meets a damaged page.
  auto other = plan::open_connection(db_path.string());
  ASSERT_TRUE(other);
  // Reported on a connection of its own, not the app's, yet the app refuses the next write: the
  // finding belongs to the file and not to the connection.
  plan::note_failure(*other, "database disk image is malformed");
  auto refused = app.call("plan_create_task", {{"title", "Lost"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("is damaged (database disk image is malformed)"), std::string::npos);
  // check_plan has not run in this test, so there is no snapshot to offer.
  EXPECT_NE(refused.error().find("There is no good snapshot to go back to. The damaged file is " + db_path.string()),
            std::string::npos)
      << refused.error();
  EXPECT_EQ(app.call("plan_list_tasks")->size(), 1u);
}

TEST(PlanCheck, TheNoticeQuotesPathsForTheShell) {
  auto notice =
      damage_notice("/home/o'neil/plan.sqlite", "row 3 missing from index", fs::path("/s/it's.sqlite"), kSomeNow);
  EXPECT_NE(notice.body.find("(row 3 missing from index)"), std::string::npos);
  // A single quote cannot be escaped inside single quotes in the shell. The text is closed, an
  // escaped quote is added and the text is opened again, which turns o'neil into o'\''neil.
  EXPECT_NE(notice.body.find(R"(cd '/home/o'\''neil' && mkdir 'damaged-)"), std::string::npos) << notice.body;
  EXPECT_NE(notice.body.find(R"(cp '/s/it'\''s.sqlite' 'plan.sqlite')"), std::string::npos) << notice.body;
  auto none = damage_notice("/p/plan.sqlite", "bad", std::nullopt, kSomeNow);
  EXPECT_NE(none.body.find("There is no good snapshot to go back to. The damaged file is /p/plan.sqlite."),
            std::string::npos);
  // Without a snapshot there is nothing to copy back, so no copy command is given.
  EXPECT_EQ(none.body.find(" cp "), std::string::npos) << none.body;
}

TEST(PlanCheck, AnUpdateGetsOneSnapshotPerVersionUnlessThePlanWasFoundDamaged) {
  TestApp app;
  const fs::path snapshots = app.dir.path() / "snapshots";
  auto count = [&] { return std::distance(fs::directory_iterator(snapshots), fs::directory_iterator()); };
  ASSERT_TRUE(snapshot_before_update(app.state, kSomeNow, "0.3.0"));
  EXPECT_EQ(count(), 1);
  // Tries of the same version that fail after it (a full disk, say) take no more.
  for (int attempt = 1; attempt <= 10; ++attempt)
    ASSERT_TRUE(snapshot_before_update(app.state, kSomeNow + attempt, "0.3.0"));
  EXPECT_EQ(count(), 1);
  // Only a minute later, but for another version, so it gets its own snapshot: the limit goes by
  // version and not by day.
  ASSERT_TRUE(snapshot_before_update(app.state, kSomeNow + 60, "0.3.1"));
  EXPECT_EQ(count(), 2);
  ASSERT_TRUE(app.state.stop_writing());
  // Once writing has stopped the call still succeeds but takes no snapshot, so the count stays at
  // 2.
  ASSERT_TRUE(snapshot_before_update(app.state, kSomeNow + 120, "0.3.2"));
  EXPECT_EQ(count(), 2);
}

}  // namespace
}  // namespace dayweaver::app
