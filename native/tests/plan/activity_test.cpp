/*
 * Fills a test database through log, inside one transaction per test, then checks which rows stay
 * in plan_activity and how many list_activity returns for a limit.
 */
#include <gtest/gtest.h>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using testkit::TestDb;

TEST(Activity, KeepsTheNewest2000) {
  TestDb t;
  ASSERT_TRUE(t.db.execute("BEGIN"));
  for (int i = 1; i <= 2005; ++i) ASSERT_TRUE(log(t.db, i % 3 ? std::optional<int64_t>(i) : std::nullopt, "event"));
  ASSERT_TRUE(t.db.execute("COMMIT"));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 2000);
  // Ids run from 1 to 2005, so keeping 2000 drops ids 1 to 5.
  EXPECT_EQ(t.count("SELECT MIN(id) FROM plan_activity"), 6);
  EXPECT_EQ(t.count("SELECT MAX(id) FROM plan_activity"), 2005);
}

TEST(Activity, LimitDefaultsAndClamps) {
  TestDb t;
  ASSERT_TRUE(t.db.execute("BEGIN"));
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(log(t.db, std::nullopt, "event " + std::to_string(i)));
  ASSERT_TRUE(t.db.execute("COMMIT"));
  // No limit gives 50, and others are clamped to 1 through 500: -7 gives 1, and 1000 gives 500 of
  // the 600 rows.
  struct Case {
    std::optional<int64_t> limit;
    size_t count;
  } cases[] = {{std::nullopt, 50}, {0, 1}, {-7, 1}, {1, 1}, {120, 120}, {1000, 500}};
  for (const auto& c : cases) EXPECT_EQ(list_activity(t.db, c.limit)->size(), c.count);
  auto newest = *list_activity(t.db, 1);
  EXPECT_EQ(newest[0].summary, "event 599");
}

}  // namespace
}  // namespace dayweaver::plan
