#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "routines/routines.h"
#include "testkit/testkit.h"

namespace dayweaver::routines {
namespace {

using testkit::kSomeNow;
using testkit::TestDb;

// What the callbacks saw, safe to share with the runner's thread.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> reminders;
  int changes = 0;

  OnReminder reminder() {
    return [this](const plan::Task& task) {
      std::lock_guard lock(mutex);
      reminders.push_back(task.title);
      changed.notify_all();
    };
  }
  OnChange change() {
    return [this] {
      std::lock_guard lock(mutex);
      ++changes;
      changed.notify_all();
    };
  }
  // Waits until `done()` holds; the bound only turns a hang into a failure.
  template <class F>
  bool wait(F done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), done);
  }
  int change_count() {
    std::lock_guard lock(mutex);
    return changes;
  }
};

RunnerOptions frozen_at(int64_t now) {
  return RunnerOptions{.tick = std::chrono::milliseconds(1), .now = [now] { return now; }, .day_of = local_day_of};
}

void add_task(sql::Connection& db, const char* title, std::optional<int64_t> remind_at = std::nullopt) {
  auto insert = *db.prepare("INSERT INTO tasks (title, remind_at, created_at, updated_at) VALUES (?1, ?2, 0, 0)");
  insert.bind(1, title).bind(2, remind_at);
  ASSERT_TRUE(insert.run());
}

TEST(RunnerLoop, AnnouncesAnotherConnectionsCommitOnTheNextTickAndItsOwnPassOnce) {
  testkit::ScopedTz tz("UTC");
  TestDb t;
  ASSERT_TRUE(save_routine(t.db, Routine{.title = "Stretch", .days = {0, 1, 2, 3, 4, 5, 6}}));
  Seen seen;
  RunnerLoop loop(t.another_connection(), seen.reminder(), seen.change(), frozen_at(kSomeNow));

  loop.tick();  // the first tick runs the pass: one task made, announced once
  EXPECT_EQ(seen.changes, 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 1);
  loop.tick();  // its own writes do not move its data version
  EXPECT_EQ(seen.changes, 1);

  add_task(t.db, "Written elsewhere");
  loop.tick();
  EXPECT_EQ(seen.changes, 2);
  loop.tick();
  EXPECT_EQ(seen.changes, 2);

  // Two commits between ticks are one announcement.
  add_task(t.db, "One");
  add_task(t.db, "Two");
  loop.check_data_version();
  EXPECT_EQ(seen.changes, 3);
  EXPECT_TRUE(seen.reminders.empty());
}

TEST(RunnerLoop, RaisesADueReminderExactlyOnceOnTheTenthTicks) {
  TestDb t;
  add_task(t.db, "Call the dentist", kSomeNow - 5);
  Seen seen;
  RunnerLoop loop(t.another_connection(), seen.reminder(), seen.change(), frozen_at(kSomeNow));
  loop.tick();
  EXPECT_EQ(seen.reminders, std::vector<std::string>{"Call the dentist"});
  EXPECT_EQ(seen.changes, 1);

  // A reminder that comes due later waits for the next tenth tick.
  add_task(t.db, "Stand up", kSomeNow);
  for (int i = 1; i < 10; ++i) loop.tick();
  EXPECT_EQ(seen.reminders.size(), 1u);
  loop.tick();  // tick 10
  EXPECT_EQ(seen.reminders, (std::vector<std::string>{"Call the dentist", "Stand up"}));
  for (int i = 11; i <= 30; ++i) loop.tick();
  EXPECT_EQ(seen.reminders.size(), 2u);
}

// The app left open over the weekend: the first pass of the new week moves "Next week" on and
// announces it; the passes after it find nothing more to do.
TEST(RunnerLoop, MovesNextWeekOnWhenTheWeekTurnsAndAnnouncesItOnce) {
  testkit::ScopedTz tz("America/New_York");
  TestDb t;
  const int64_t friday = local_time::resolve({2026, 3, 6}, 17, 0).earliest;
  const int64_t monday = local_time::resolve({2026, 3, 9}, 0, 0, 30).earliest;
  ASSERT_TRUE(plan::roll_week_over(t.db, friday));
  ASSERT_TRUE(
      t.db.execute("INSERT INTO tasks (title, bucket, created_at, updated_at) VALUES ('Taxes', 'next_week', 0, 0)"));
  Seen seen;
  RunnerLoop before(t.another_connection(), seen.reminder(), seen.change(), frozen_at(friday + 3600));
  before.tick();
  EXPECT_EQ(seen.changes, 0);

  RunnerLoop loop(t.another_connection(), seen.reminder(), seen.change(), frozen_at(monday));
  loop.tick();
  EXPECT_EQ(seen.changes, 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks WHERE bucket = 'this_week'"), 1);
  for (int i = 1; i <= 10; ++i) loop.tick();
  EXPECT_EQ(seen.changes, 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 1);
}

TEST(RunnerLoop, AFailingPassIsDroppedAndTheLoopGoesOn) {
  TestDb t;
  ASSERT_TRUE(
      t.db.execute("INSERT INTO routines (title, days, created_at, estimate_minutes) VALUES ('x', '1', 0, 'bad')"));
  Seen seen;
  RunnerLoop loop(t.another_connection(), seen.reminder(), seen.change(), frozen_at(kSomeNow));
  loop.tick();
  EXPECT_EQ(seen.changes, 0);
  add_task(t.db, "Still watched");
  loop.tick();
  EXPECT_EQ(seen.changes, 1);
}

TEST(Runner, ThreadAnnouncesChangesRemindsOnceAndStopsCleanly) {
  testkit::ScopedTz tz("Europe/Berlin");
  TestDb t;
  add_task(t.db, "Due now", kSomeNow);
  Seen seen;
  auto runner = start(t.path, seen.reminder(), seen.change(), frozen_at(kSomeNow)).value();
  ASSERT_TRUE(seen.wait([&] { return !seen.reminders.empty(); }));

  // Each write must be noticed before the next, so at least one tick passes per write:
  // enough ticks for another reminder pass, which must find nothing.
  for (int i = 0; i < 12; ++i) {
    int before = seen.change_count();
    add_task(t.db, "Elsewhere");
    ASSERT_TRUE(seen.wait([&] { return seen.changes > before; })) << i;
  }
  runner->stop();
  runner->stop();
  EXPECT_EQ(seen.reminders, std::vector<std::string>{"Due now"});
}

TEST(Runner, StopsAtOnceEvenWithALongTick) {
  TestDb t;
  Seen seen;
  auto runner = start(t.path, seen.reminder(), seen.change(), RunnerOptions{.tick = std::chrono::hours(1)}).value();
  runner.reset();  // would hang for an hour if the sleep ignored the stop flag
  SUCCEED();
}

// A runner whose file cannot be opened yet keeps trying, saying so, and reminds once it can.
TEST(Runner, RetriesAConnectionThatFailsAtStartAndSaysSo) {
  testkit::TempDir dir;
  const std::string path = dir.file("later/dayweaver.sqlite");
  Seen seen;
  RunnerOptions options = frozen_at(kSomeNow);
  options.first_retry = std::chrono::milliseconds(1);
  options.longest_retry = std::chrono::milliseconds(20);
  // Standard error goes to a pipe, read until the runner has said it failed once.
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  const int saved_stderr = dup(STDERR_FILENO);
  ASSERT_EQ(dup2(said[1], STDERR_FILENO), STDERR_FILENO);
  auto runner = start(path, seen.reminder(), seen.change(), options).value();
  std::string first;
  for (char c; first.find('\n') == std::string::npos && read(said[0], &c, 1) == 1;) first += c;

  std::filesystem::create_directory(dir.path() / "later");
  auto db = plan::open_plan(path, {initialize});
  ASSERT_TRUE(db) << db.error();
  add_task(*db, "Due once it opens", kSomeNow);
  const bool reminded = seen.wait([&] { return !seen.reminders.empty(); });
  runner->stop();
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr), close(said[0]), close(said[1]);
  EXPECT_TRUE(reminded);
  EXPECT_TRUE(first.starts_with("Dayweaver: the routine runner could not open " + path + ": ")) << first;
  EXPECT_TRUE(first.ends_with("; trying again in 1 ms.\n")) << first;
}

TEST(Runner, StopsWhileWaitingToRetry) {
  testkit::TempDir dir;
  Seen seen;
  RunnerOptions options = frozen_at(kSomeNow);
  options.first_retry = std::chrono::hours(1);
  testing::internal::CaptureStderr();
  auto runner = start(dir.file("missing/folder/dayweaver.sqlite"), seen.reminder(), seen.change(), options).value();
  runner->stop();  // would hang for an hour if the wait ignored the stop flag
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen.changes, 0);
  EXPECT_TRUE(seen.reminders.empty());
}

}  // namespace
}  // namespace dayweaver::routines
