#include <gtest/gtest.h>

#include "plan/plan.h"
#include "support/local_time.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using clock::FakeClock;
using local_time::Date;
using testkit::ScopedTz;
using testkit::TestDb;

int64_t local(const Date& date, int hour, int minute, int second = 0) {
  return local_time::resolve(date, hour, minute, second).earliest;
}

std::string buckets(Connection& db) {
  auto statement = *db.prepare("SELECT group_concat(title || ':' || bucket, ' ') AS all_ FROM tasks ORDER BY id");
  EXPECT_TRUE(statement.one());
  return statement.row().text("all_");
}

std::vector<std::string> summaries(Connection& db) {
  std::vector<std::string> out;
  const std::vector<Activity> entries = *list_activity(db, 500);
  for (const Activity& entry : entries) {
    if (!entry.task_id) out.insert(out.begin(), entry.summary);  // the task-less lines, oldest first
  }
  return out;
}

Task add(Connection& db, const char* title, const char* bucket) {
  return *create_task(db, title, bucket, std::nullopt);
}

// A week of planning and two weekends with the app closed, in every zone the house tests
// (New York's clocks change on the first weekend, Berlin's on the last).
TEST(Week, NextWeekMovesToThisWeekOncePerLocalWeekAlsoAfterTheAppWasClosed) {
  for (const char* zone : testkit::kZones) {
    SCOPED_TRACE(zone);
    ScopedTz tz(zone);
    TestDb t;
    FakeClock clock(local({2026, 2, 27}, 16, 0));  // a Friday of the week before
    add(t.db, "Stale", "next_week");               // put there last week, before the record existed
    clock.set(local({2026, 3, 6}, 18, 0));         // Friday
    add(t.db, "Call Ann", "next_week");
    add(t.db, "Taxes", "next_week");
    auto finished = add(t.db, "Finished early", "next_week");
    ASSERT_TRUE(update_task(t.db, finished.id, TaskPatch{.status = "done"}));
    add(t.db, "Dishes", "today");
    add(t.db, "Garden", "this_week");

    // The first run knows no earlier week: only what was there before this week began moves.
    EXPECT_EQ(*roll_week_over(t.db, clock.now()), 1);
    clock.set(local({2026, 3, 8}, 23, 59, 59));  // Sunday night
    EXPECT_EQ(*roll_week_over(t.db, clock.now()), 0);
    EXPECT_EQ(buckets(t.db),
              "Stale:this_week Call Ann:next_week Taxes:next_week Finished early:next_week Dishes:today "
              "Garden:this_week");

    clock.set(local({2026, 3, 9}, 0, 0));  // Monday, the first instant of the week
    EXPECT_EQ(*roll_week_over(t.db, clock.now()), 2);
    EXPECT_EQ(buckets(t.db),
              "Stale:this_week Call Ann:this_week Taxes:this_week Finished early:next_week Dishes:today "
              "Garden:this_week");
    clock.set(local({2026, 3, 9}, 9, 0));
    EXPECT_EQ(*roll_week_over(t.db, clock.now()), 0);  // once per week
    add(t.db, "Dentist", "next_week");

    clock.set(local({2026, 3, 18}, 10, 0));  // closed from Monday to the Wednesday of the week after
    EXPECT_EQ(*roll_week_over(t.db, clock.now()), 1);
    clock.set(local({2026, 3, 27}, 17, 0));
    add(t.db, "Review", "next_week");
    clock.set(local({2026, 3, 31}, 8, 0));  // closed over the weekend the clocks change in Europe
    EXPECT_EQ(*roll_week_over(t.db, clock.now()), 1);

    EXPECT_EQ(load_task(t.db, 7)->bucket, "this_week");
    EXPECT_EQ(load_task(t.db, 8)->bucket, "this_week");
    EXPECT_EQ(summaries(t.db),
              (std::vector<std::string>{
                  "Moved 1 task from Next week to This week", "Moved 2 tasks from Next week to This week",
                  "Moved 1 task from Next week to This week", "Moved 1 task from Next week to This week"}));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_meta WHERE key = 'buckets_rolled_week' AND value = '2026-03-30'"), 1);
  }
}

// The window and an MCP server share the record: whichever comes second moves nothing.
TEST(Week, TwoConnectionsMoveTheWeekOnce) {
  ScopedTz tz("Europe/Berlin");
  TestDb t;
  FakeClock clock(local({2026, 3, 6}, 18, 0));
  ASSERT_TRUE(roll_week_over(t.db, clock.now()));
  for (int i = 0; i < 4; ++i) add(t.db, "Later", "next_week");
  auto other = t.another_connection();
  clock.set(local({2026, 3, 9}, 7, 30));
  EXPECT_EQ(*roll_week_over(other, clock.now()), 4);
  EXPECT_EQ(*roll_week_over(t.db, clock.now()), 0);
  EXPECT_EQ(summaries(t.db), (std::vector<std::string>{"Moved 4 tasks from Next week to This week"}));

  // A clock set back a week moves nothing and keeps the record.
  add(t.db, "Back", "next_week");
  clock.set(local({2026, 3, 3}, 12, 0));
  EXPECT_EQ(*roll_week_over(t.db, clock.now()), 0);
  EXPECT_EQ(load_task(t.db, 5)->bucket, "next_week");
}

}  // namespace
}  // namespace dayweaver::plan
