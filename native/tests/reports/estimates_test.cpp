/*
 * Checks how a report compares estimates with tracked time, and how entries are exported as CSV,
 * both over a period given by its start and end. A fixture fills a test database with tasks and
 * entries in UTC, and the tests then build the report or the export for the day of the fixed
 * clock. Entries that cross midnight show that only the part inside the period counts. The
 * rounding and wording of the percentages are tested on plain numbers, without a database.
 */
#include <gtest/gtest.h>

#include "plan/plan.h"
#include "reports/reports.h"
#include "testkit/testkit.h"

namespace dayweaver::reports {
namespace {

using testkit::kSomeNow;
using testkit::ScopedTz;
using testkit::TestDb;

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
// 2026-03-10 00:00 UTC; the clock stands at 12:00 that day.
constexpr int64_t kDay = kSomeNow - 12 * kHour;
// Hours may leave the day: at(-1) is 23:00 the evening before and at(24, 30) is 00:30 the day
// after.
constexpr int64_t at(int hour, int minute = 0) { return kDay + hour * kHour + minute * kMinute; }

struct Fixture {
  ScopedTz zone{"UTC"};
  TestDb t;
  clock::FakeClock clock{kSomeNow};

  // Creates a task, records its entries, then sets the estimate and, if asked, the done status in
  // one update. Entries go in through plan::add_time_entry, which accepts spans later than the
  // clock, as the tests of the period's end need. The returned id counts up from 1 in call order.
  int64_t task(const char* title, const char* project, std::optional<int64_t> estimate, bool done,
               std::initializer_list<std::pair<int64_t, int64_t>> entries) {
    const int64_t id = plan::create_task(t.db, title, std::nullopt, project)->id;
    for (const auto& [start, end] : entries) EXPECT_TRUE(plan::add_time_entry(t.db, id, start, end));
    plan::TaskPatch patch{.estimate_minutes = estimate};
    if (done) patch.status = "done";
    EXPECT_TRUE(plan::update_task(t.db, id, patch));
    return id;
  }
};

// Home: Tiles (1h planned, 1h 30m inside the day and 30m the next) and Grout (2h planned, from
// 23:00 the day before to 01:00: 1h inside); Work: Invoice (30m, on the estimate). A done task
// without an estimate, one estimated at 0 and an open one with an estimate are left out.
TEST(Estimates, DoneTasksWithAnEstimateAgainstTheTimeTrackedInThePeriod) {
  Fixture f;
  f.task("Tiles", "Home", 60, true, {{at(9), at(10, 30)}, {at(24, 30), at(25)}});
  f.task("Grout", "Home", 120, true, {{at(-1), at(1)}});
  f.task("Invoice", "Work", 30, true, {{at(10, 30), at(11)}});
  f.task("Call", "Work", std::nullopt, true, {{at(8), at(9)}});
  f.task("Zero", "Work", 0, true, {{at(7), at(7, 30)}});
  f.task("Open", "Home", 60, false, {{at(6), at(7)}});

  auto report = build_report(f.t.db, kDay, kDay + 24 * kHour, kSomeNow);
  ASSERT_TRUE(report) << report.error();
  const Estimates& e = report->estimates;
  // Minutes planned are 60 + 120 + 30 = 210, minutes tracked inside the day 90 + 60 + 30 = 180.
  // The gap of 30 is 14.3 % of the estimate, worded as 14 % under.
  EXPECT_EQ(e.total.tasks, 3);
  EXPECT_EQ(e.total.estimated_minutes, 210);
  EXPECT_EQ(e.total.tracked_seconds, 180 * kMinute);
  EXPECT_EQ(estimate_words(e.total.estimated_minutes, e.total.tracked_seconds),
            "Estimated 3h 30m, took 3h: 14 % under");

  ASSERT_EQ(e.projects.size(), 2u);
  EXPECT_EQ(e.projects[0].project, "Home");
  EXPECT_EQ(e.projects[0].figures.estimated_minutes, 180);
  EXPECT_EQ(e.projects[0].figures.tracked_seconds, 150 * kMinute);
  EXPECT_EQ(e.projects[1].project, "Work");
  EXPECT_EQ(estimate_words(30, e.projects[1].figures.tracked_seconds), "Estimated 30m, took 30m: on the estimate");

  // Direction does not matter for the order: Grout is 60 minutes under, Tiles 30 over and Invoice
  // exact. In percent the first two would tie at 50.
  ASSERT_EQ(e.furthest.size(), 3u);
  EXPECT_EQ(e.furthest[0].title, "Grout");
  EXPECT_EQ(e.furthest[1].title, "Tiles");
  EXPECT_EQ(e.furthest[2].title, "Invoice");

  const ordered_json j = to_json(*report);
  EXPECT_EQ(j["estimates"]["tracked_seconds"], 180 * kMinute);
  EXPECT_EQ(j["estimates"]["furthest"][0]["estimated_minutes"], 120);
}

// The percentage is signed and relative to the estimate, while the words drop the sign for "over"
// or "under". 490 against 390 minutes is 100 / 390 = 25.6, so 26; 30 seconds on top of 200 minutes
// is 0.25 %, which rounds to 0 and reads as on the estimate.
TEST(Estimates, WordsRoundToWholePercentsEitherWay) {
  struct Case {
    int64_t estimated_minutes;
    int64_t tracked_seconds;
    int64_t percent;
    const char* words;
  } cases[] = {
      {390, 490 * kMinute, 26, "Estimated 6h 30m, took 8h 10m: 26 % over"},
      {60, 30 * kMinute, -50, "Estimated 1h, took 30m: 50 % under"},
      {60, 0, -100, "Estimated 1h, took 0m: 100 % under"},
      {200, 200 * kMinute + 30, 0, "Estimated 3h 20m, took 3h 20m: on the estimate"},
      {1, 10 * kHour, 59900, "Estimated 1m, took 10h: 59900 % over"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_off(c.estimated_minutes, c.tracked_seconds), c.percent) << c.words;
    EXPECT_EQ(estimate_words(c.estimated_minutes, c.tracked_seconds), c.words);
  }
  // An estimate of 0 gives nothing to divide by, and the answer is 0.
  EXPECT_EQ(percent_off(0, 100), 0);
}

TEST(Estimates, AtMostFiveFurthestOffAndNoneWithoutEstimates) {
  Fixture f;
  for (int i = 1; i <= 7; ++i) {
    // Task i tracks i * 10 minutes against an estimate of 10, so it is (i - 1) * 10 over. Task 7
    // leads with 60, Task 3 closes the five with 20, and Tasks 1 and 2 drop out.
    f.task(("Task " + std::to_string(i)).c_str(), "", 10, true, {{at(i), at(i) + i * 10 * kMinute}});
  }
  auto report = build_report(f.t.db, kDay, kDay + 24 * kHour, kSomeNow);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->estimates.furthest.size(), 5u);
  EXPECT_EQ(report->estimates.furthest[0].title, "Task 7");
  EXPECT_EQ(report->estimates.furthest[4].title, "Task 3");
  // Tasks without a project share one group under the empty name.
  ASSERT_EQ(report->estimates.projects.size(), 1u);
  EXPECT_EQ(report->estimates.projects[0].project, "");

  auto empty = build_report(f.t.db, kDay - 24 * kHour, kDay, kSomeNow);
  EXPECT_EQ(empty->estimates.total.tasks, 0);
  EXPECT_TRUE(empty->estimates.projects.empty());
}

// One row per entry inside the period, clipped to it; cells quoted where they must be, and
// those a spreadsheet would run as a formula kept as text.
TEST(EntriesCsv, OneRowPerEntryQuotedAndSafeForSpreadsheets) {
  Fixture f;
  // The first entry is clipped to 00:00-00:30. The second lasts 89 minutes 40 seconds: the minutes
  // cell rounds to 90, while the end cell drops the seconds and shows 10:29.
  f.task("Tiles, grout and \"sealant\"", "Home", 60, true, {{at(-1), at(0, 30)}, {at(9), at(10, 29) + 40}});
  f.task("Line one\nline two", "@home", std::nullopt, false, {{at(11), at(11, 15)}});
  f.task("=HYPERLINK(\"http://example.com\")", "-5", std::nullopt, false, {{at(11, 15), at(11, 20)}});
  // Starts exactly where the period ends, so it gets no row. As the fourth task created it has id
  // 4, used for the timer below.
  f.task("Later", "", std::nullopt, false, {{at(24), at(25)}});
  const int64_t gone = f.task("Gone", "Home", std::nullopt, false, {{at(11, 20), at(11, 25)}});
  ASSERT_TRUE(plan::toggle_timer(f.t.db, 4));    // running: not an entry yet
  ASSERT_TRUE(plan::delete_task(f.t.db, gone));  // its entry stays, as a deleted task's

  auto csv = entries_csv(f.t.db, kDay, kDay + 24 * kHour);
  ASSERT_TRUE(csv) << csv.error();
  // Rows end in CRLF, but the line break inside a title stays a bare LF within its quotes. Text
  // starting with =, @ or - gets a leading apostrophe, and the deleted task's row keeps its times
  // but has no project or status.
  EXPECT_EQ(*csv,
            "date,start,end,minutes,task,project,status\r\n"
            "2026-03-10,00:00,00:30,30,\"Tiles, grout and \"\"sealant\"\"\",Home,done\r\n"
            "2026-03-10,09:00,10:29,90,\"Tiles, grout and \"\"sealant\"\"\",Home,done\r\n"
            "2026-03-10,11:00,11:15,15,\"Line one\nline two\",'@home,todo\r\n"
            "2026-03-10,11:15,11:20,5,\"'=HYPERLINK(\"\"http://example.com\"\")\",'-5,todo\r\n"
            "2026-03-10,11:20,11:25,5,Deleted task,,\r\n");
  EXPECT_EQ(entries_csv(f.t.db, kDay, kDay).error(), "The report period is empty.");
}

}  // namespace
}  // namespace dayweaver::reports
