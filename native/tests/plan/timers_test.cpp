#include <gtest/gtest.h>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using clock::FakeClock;
using testkit::kSomeNow;
using testkit::TestDb;

TEST(Timers, ToggleStartsAndStopsIntoTrackedTimeAndEntries) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Timed", std::nullopt, std::nullopt);
  auto running = toggle_timer(t.db, task.id);
  EXPECT_EQ(running->timer_started_at, kSomeNow);
  EXPECT_EQ(running->tracked_seconds, 0);
  EXPECT_EQ(running->status, "todo");  // the status is not touched

  clock.advance(125);
  auto stopped = toggle_timer(t.db, task.id);
  EXPECT_FALSE(stopped->timer_started_at);
  EXPECT_EQ(stopped->tracked_seconds, 125);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries WHERE task_id = 1 AND ended_at - started_at = 125"), 1);

  // Twice within one second: nothing tracked, no entry.
  ASSERT_TRUE(toggle_timer(t.db, task.id));
  auto again = toggle_timer(t.db, task.id);
  EXPECT_EQ(again->tracked_seconds, 125);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 1);  // only "Added"
  EXPECT_EQ(toggle_timer(t.db, 77).error(), "Query returned no rows");
}

TEST(Timers, TimersAreIndependentAndAClockThatWentBackAddsNothing) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto a = *create_task(t.db, "A", std::nullopt, std::nullopt);
  auto b = *create_task(t.db, "B", std::nullopt, std::nullopt);
  ASSERT_TRUE(toggle_timer(t.db, a.id));
  ASSERT_TRUE(toggle_timer(t.db, b.id));
  EXPECT_TRUE(load_task(t.db, a.id)->timer_started_at);

  clock.set(kSomeNow - 50);
  auto stopped = toggle_timer(t.db, a.id);
  EXPECT_EQ(stopped->tracked_seconds, 0);
  EXPECT_FALSE(stopped->timer_started_at);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), 0);
}

}  // namespace
}  // namespace dayweaver::plan
