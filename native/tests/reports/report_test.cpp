/*
 * Checks build_report and tracked_time by storing tasks and time entries with chosen timestamps,
 * then comparing the result with figures worked out by hand. Each test opens its own TestDb, so
 * the ids in expected strings follow the order of insertion. Most rows go in through raw SQL; the
 * tracked-time test instead drives the plan functions with a fake clock. Periods are half-open,
 * from included and to excluded, and now is a separate argument that ends running timers and
 * limits what counts as overdue.
 */
#include <gtest/gtest.h>

#include "reports/reports.h"
#include "support/local_time.h"
#include "testkit/testkit.h"

namespace dayweaver::reports {
namespace {

using local_time::Date;
using testkit::kZones;
using testkit::ScopedTz;
using testkit::TestDb;

constexpr int64_t kHour = 3600;
// 2026-03-10 00:00 UTC; tests that need no zone count from here.
constexpr int64_t kDay = testkit::kSomeNow - 12 * kHour;

// Reads the wall time in the zone in force, so in tests with zones a ScopedTz must be alive before
// the call. Where clocks going back repeat a time, the first of the two is used.
int64_t at(const Date& date, int hour, int minute = 0) { return local_time::resolve(date, hour, minute).earliest; }

struct TaskRow {
  const char* title;
  const char* status = "todo";
  int64_t created_at = 0;
  std::optional<int64_t> completed_at = std::nullopt;
  std::optional<int64_t> due_at = std::nullopt;
  std::optional<int64_t> timer_started_at = std::nullopt;
  const char* project = "";
};

int64_t add(TestDb& t, const TaskRow& row) {
  auto insert = *t.db.prepare(
      "INSERT INTO tasks (title, status, project, created_at, updated_at, completed_at, due_at, timer_started_at) "
      "VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7)");
  insert.bind(1, row.title)
      .bind(2, row.status)
      .bind(3, row.project)
      .bind(4, row.created_at)
      .bind(5, row.completed_at)
      .bind(6, row.due_at)
      .bind(7, row.timer_started_at);
  EXPECT_TRUE(insert.run());
  // Must follow the insert on the same connection. In a new TestDb the ids run 1, 2, 3, and tests
  // name rows by those numbers.
  return t.db.last_insert_rowid();
}

void entry(TestDb& t, int64_t task_id, int64_t start, int64_t end) {
  auto insert = *t.db.prepare("INSERT INTO time_entries (task_id, started_at, ended_at) VALUES (?1, ?2, ?3)");
  insert.bind(1, task_id).bind(2, start).bind(3, end);
  EXPECT_TRUE(insert.run());
}

// Keeps the order, so comparing with a list also checks how the report sorts its tasks.
std::vector<std::string> titles(const std::vector<plan::Task>& tasks) {
  std::vector<std::string> out;
  out.reserve(tasks.size());
  for (const auto& task : tasks) out.push_back(task.title);
  return out;
}

// Minutes are whole and counted from origin, with seconds dropped: a span of 08:29:59 to 08:30:00
// starts 30599 s after midnight and prints as 509-510.
std::string spans_text(const std::vector<WorkSpan>& spans, int64_t origin) {
  std::string out;
  for (const auto& s : spans) {
    out += s.title + "#" + std::to_string(s.task_id) + "[" + s.project + "] " +
           std::to_string((s.start - origin) / 60) + "-" + std::to_string((s.end - origin) / 60) + "; ";
  }
  return out;
}

TEST(BuildReport, RefusesAnEmptyPeriod) {
  TestDb t;
  // Equal, reversed and extreme bounds. In the last pair from - to doesn't fit in int64_t, so a
  // check that subtracted that way would overflow.
  for (auto [from, to] : {std::pair<int64_t, int64_t>{kDay, kDay}, {kDay, kDay - 1}, {0, INT64_MIN}}) {
    auto report = build_report(t.db, from, to, kDay);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "The report period is empty.");
  }
  auto one_second = build_report(t.db, kDay - 1, kDay, kDay);
  ASSERT_TRUE(one_second) << one_second.error();
  EXPECT_EQ(one_second->from, kDay - 1);
  EXPECT_EQ(one_second->to, kDay);
  EXPECT_TRUE(one_second->done.empty() && one_second->spans.empty() && one_second->overdue.empty());
  EXPECT_EQ(one_second->added, 0);
}

// Times are minutes after kDay's midnight: the period is 10:00-14:00.
TEST(BuildReport, ClipsTimeToThePeriodAndKeepsDeletedTasks) {
  TestDb t;
  const int64_t from = kDay + 10 * kHour, to = kDay + 14 * kHour, m = 60;
  int64_t work = add(t, {.title = "Write", .project = "Work"});
  int64_t gone = add(t, {.title = "Old"});
  entry(t, work, kDay + 9 * kHour, kDay + 11 * kHour);   // starts before: 600-660
  entry(t, work, kDay + 8 * kHour, from);                // ends exactly at from: out
  entry(t, work, to, to + kHour);                        // starts exactly at to: out
  entry(t, work, kDay + 12 * kHour, kDay + 12 * kHour);  // zero length: dropped
  entry(t, gone, kDay + 11 * kHour, kDay + 15 * kHour);  // ends after: 660-840
  entry(t, work, kDay + 9 * kHour, kDay + 16 * kHour);   // covers it all: 600-840
  entry(t, work, from + 30 * m, from + 31 * m);          // inside: 630-631
  // Deleting after the entries are stored shows that tracked time outlives its task: the span
  // keeps id 2 but takes the title "Deleted task" and an empty project.
  ASSERT_TRUE(plan::delete_task(t.db, gone));

  auto report = build_report(t.db, from, to, kDay + 20 * kHour);
  ASSERT_TRUE(report) << report.error();
  // By unclipped start: the two 09:00 entries first, in table order among equals.
  EXPECT_EQ(spans_text(report->spans, kDay),
            "Write#1[Work] 600-660; Write#1[Work] 600-840; Write#1[Work] 630-631; Deleted task#2[] 660-840; ");
}

TEST(BuildReport, CountsRunningTimersUpToNow) {
  TestDb t;
  const int64_t started = kDay + 8 * kHour, now = kDay + 8 * kHour + 30 * 60;
  add(t, {.title = "Running", .timer_started_at = started});
  // Its start lies inside the period from now to now + kHour, yet it gives no span there because
  // it is still ahead of now.
  add(t, {.title = "Starts later", .timer_started_at = now + 60});
  // A running timer counts from the later of its start and from, to the earlier of now and to, and
  // is left out when nothing remains. In minutes the third case is max(480, 490) to min(510, 500),
  // so 490-500.
  struct Case {
    int64_t from, to;
    const char* spans;
  } cases[] = {
      {kDay, kDay + 24 * kHour, "Running#1[] 480-510; "},                                 // today: 08:00-08:30
      {kDay - 24 * kHour, kDay + 8 * kHour, ""},                                          // ended before it started
      {kDay + 8 * kHour + 10 * 60, kDay + 8 * kHour + 20 * 60, "Running#1[] 490-500; "},  // ended before now
      {now, now + kHour, ""},                                                             // now is not after the start
      {now - 1, now + kHour, "Running#1[] 509-510; "},
  };
  for (const auto& c : cases) {
    auto report = build_report(t.db, c.from, c.to, now);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(spans_text(report->spans, kDay), c.spans) << (c.from - kDay) / 60;
  }
}

TEST(BuildReport, DoneAndAddedUseTheHalfOpenPeriod) {
  TestDb t;
  const int64_t from = kDay, to = kDay + 24 * kHour;
  add(t, {.title = "at to", .status = "done", .created_at = to, .completed_at = to});
  add(t, {.title = "late", .status = "done", .created_at = from - 1, .completed_at = to - 1});
  add(t, {.title = "at from", .status = "done", .created_at = from, .completed_at = from});
  add(t, {.title = "reopened", .created_at = from + 5});
  ASSERT_TRUE(plan::add_comment(t.db, 3, "went well"));
  auto report = build_report(t.db, from, to, to);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(titles(report->done), (std::vector<std::string>{"at from", "late"}));
  ASSERT_EQ(report->done.front().comments.size(), 1u);  // full tasks, with details
  // Counts "at from" and "reopened": created_at decides, whatever the status, and "at to" falls
  // out because to is excluded.
  EXPECT_EQ(report->added, 2);
}

TEST(BuildReport, OverdueIsDueBeforeTheEarlierOfTheEndAndNow) {
  TestDb t;
  const int64_t from = kDay, to = kDay + 24 * kHour, six_pm = kDay + 18 * kHour;
  add(t, {.title = "six pm", .due_at = six_pm});
  add(t, {.title = "yesterday", .status = "waiting", .due_at = kDay - kHour});
  // Never listed, because the current status decides: in the last case it was still open when the
  // period ended at kDay, and it is left out all the same.
  add(t, {.title = "done late", .status = "done", .completed_at = to, .due_at = kDay - 2 * kHour});
  add(t, {.title = "no due"});
  add(t, {.title = "tomorrow", .due_at = to + kHour});
  // The cutoff is min(to, now), and a due time must be strictly before it. At six_pm the two are
  // equal, so "six pm" is not listed; one second later it is. Lists run by due time, which puts
  // "yesterday" first though it was added second.
  struct Case {
    int64_t from, to, now;
    std::vector<std::string> overdue;
  } cases[] = {
      {from, to, six_pm - 1, {"yesterday"}},
      {from, to, six_pm, {"yesterday"}},
      {from, to, six_pm + 1, {"yesterday", "six pm"}},
      {from, to, to + 5 * kHour, {"yesterday", "six pm"}},       // "tomorrow" is due after the end
      {from - 24 * kHour, from, to + 5 * kHour, {"yesterday"}},  // a past period: overdue at its end
  };
  for (const auto& c : cases) {
    auto report = build_report(t.db, c.from, c.to, c.now);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(titles(report->overdue), c.overdue) << (c.now - kDay) / 60;
  }
}

// Periods come from local midnights, so a local week or day is not always 7 x 24 or 24 hours.
TEST(BuildReport, LocalPeriodsAcrossAClockChangeAndAcrossMidnight) {
  struct Case {
    const char* zone;
    Date monday;  // a week whose Sunday has a clock change (or none, in UTC)
  } cases[] = {
      {"UTC", {2026, 3, 23}},
      {"Europe/Berlin", {2026, 3, 23}},
      {"America/New_York", {2026, 3, 2}},
      {"Australia/Lord_Howe", {2026, 3, 30}},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    SCOPED_TRACE(c.zone);
    const Date sunday = c.monday.plus_days(6), next_monday = c.monday.plus_days(7);
    TestDb t;
    int64_t task = add(t, {.title = "Night shift"});
    // 23:00 Sunday to 01:00 Monday, local: it belongs half to each week and each day.
    entry(t, task, at(sunday, 23), at(next_monday, 1));
    // 01:00 to 04:00 on the Sunday, across the change.
    entry(t, task, at(sunday, 1), at(sunday, 4));

    const int64_t week_from = local_time::local_midnight(c.monday), week_to = local_time::local_midnight(next_monday);
    auto week = build_report(t.db, week_from, week_to, week_to + 7 * 86400);
    ASSERT_TRUE(week) << week.error();
    // Sorted by start, so index 0 is the early Sunday entry although it was added last.
    ASSERT_EQ(week->spans.size(), 2u);
    // Elapsed time, not the difference on the clock: 3 hours in UTC, 2 in Berlin and New York,
    // where an hour is skipped, and 3.5 on Lord Howe, where 30 minutes repeat.
    EXPECT_EQ(week->spans[0].end - week->spans[0].start, at(sunday, 4) - at(sunday, 1));
    EXPECT_EQ(week->spans[1].start, at(sunday, 23));
    EXPECT_EQ(week->spans[1].end, week_to);
    EXPECT_EQ(week->spans[1].end - week->spans[1].start, 3600);

    // Starts where the week ended, so the two periods share no second: the shift's hour before
    // midnight is in the week, the hour after it in this day.
    const int64_t day_from = week_to, day_to = local_time::local_midnight(next_monday.plus_days(1));
    auto monday = build_report(t.db, day_from, day_to, day_to);
    ASSERT_TRUE(monday) << monday.error();
    ASSERT_EQ(monday->spans.size(), 1u);
    EXPECT_EQ(monday->spans[0].start, day_from);
    EXPECT_EQ(monday->spans[0].end, at(next_monday, 1));
  }
}

// The day's tracked time as the Today page asks for it: the part of each entry inside the
// day plus running timers, so pausing a timer never lowers it and yesterday's evening stays
// yesterday's. It always equals the sum of the report's spans.
TEST(TrackedTime, CountsTheDaysShareOfEntriesAndRunningTimersAcrossMidnightAndAPause) {
  for (const char* zone : kZones) {
    ScopedTz tz(zone);
    SCOPED_TRACE(zone);
    const Date today{2026, 3, 10};
    const int64_t day_from = local_time::local_midnight(today), day_to = local_time::local_midnight(today.plus_days(1));
    const int64_t yesterday = local_time::local_midnight(today.plus_days(-1));
    TestDb t;
    // The plan functions below are given no time; they take it from this clock, so it has to be
    // set before each call that should happen at a new time.
    clock::FakeClock clock(at(today.plus_days(-1), 23, 30));
    const int64_t a = plan::create_task(t.db, "Late", std::nullopt, std::nullopt)->id;
    const int64_t b = plan::create_task(t.db, "Morning", std::nullopt, std::nullopt)->id;
    // Runs both functions over the same period and requires equal seconds, so a change to how one
    // clips or counts timers fails here unless the other follows.
    auto tracked = [&](int64_t from, int64_t to) {
      auto figure = tracked_time(t.db, from, to, clock.now());
      EXPECT_TRUE(figure) << figure.error();
      auto report = build_report(t.db, from, to, clock.now());
      int64_t sum = 0;
      for (const WorkSpan& span : report->spans) sum += span.end - span.start;
      EXPECT_EQ(figure->seconds, sum);
      EXPECT_EQ(figure->at, clock.now());
      return std::pair{figure->seconds / 60, figure->running};
    };
    using Minutes = std::pair<int64_t, int64_t>;  // minutes tracked, timers running

    ASSERT_TRUE(plan::toggle_timer(t.db, a));  // 23:30 yesterday
    clock.set(at(today, 0, 20));
    EXPECT_EQ(tracked(day_from, day_to), (Minutes{20, 1}));  // only the part after midnight
    // Stops the timer, turning 23:30 to 00:20 into a stored entry: 30 minutes fall to yesterday
    // and 20 to today.
    ASSERT_TRUE(plan::toggle_timer(t.db, a));
    EXPECT_EQ(tracked(day_from, day_to), (Minutes{20, 0}));  // the pause keeps it
    EXPECT_EQ(tracked(yesterday, day_from), (Minutes{30, 0}));

    clock.set(at(today, 9, 0));
    ASSERT_TRUE(plan::toggle_timer(t.db, b));
    EXPECT_EQ(tracked(day_from, day_to), (Minutes{20, 1}));  // started this second: counts on from here
    clock.set(at(today, 9, 12));
    ASSERT_TRUE(plan::toggle_timer(t.db, b));
    ASSERT_TRUE(plan::toggle_timer(t.db, a));
    clock.set(at(today, 9, 42));
    // 20 from after midnight, 12 from "Morning" (09:00 to 09:12) and 30 from "Late", running again
    // since 09:12.
    EXPECT_EQ(tracked(day_from, day_to), (Minutes{62, 1}));
    ASSERT_TRUE(plan::update_task(t.db, a, plan::TaskPatch{.status = "done"}));
    EXPECT_EQ(tracked(day_from, day_to), (Minutes{62, 0}));
    EXPECT_EQ(tracked(day_to, day_to + 86400), (Minutes{0, 0}));
    EXPECT_EQ(tracked_time(t.db, day_from, day_from, clock.now()).error(), "The report period is empty.");
  }
}

TEST(BuildReport, WritesItsRecordsWithKeysInOrder) {
  TestDb t;
  int64_t task =
      add(t, {.title = "Write", .status = "done", .created_at = kDay, .completed_at = kDay + 60, .project = "Work"});
  entry(t, task, kDay, kDay + 60);
  auto report = build_report(t.db, kDay, kDay + 86400, kDay + 86400);
  ASSERT_TRUE(report);
  // ordered_json keeps keys in insertion order, where plain nlohmann json would sort them, so the
  // list below pins the order to_json writes.
  ordered_json j = to_json(*report);
  std::vector<std::string> keys;
  for (auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"from", "to", "done", "added", "spans", "overdue", "estimates"}));
  EXPECT_EQ(j["spans"].dump(), R"([{"task_id":1,"title":"Write","project":"Work","start":)" + std::to_string(kDay) +
                                   R"(,"end":)" + std::to_string(kDay + 60) + "}]");
  EXPECT_EQ(j["done"][0]["title"], "Write");
  EXPECT_EQ(j["added"], 1);
}

TEST(BuildReport, ADatabaseErrorFailsTheWholeReport) {
  TestDb t;
  // Gives the report a done task it could return, so the test shows that an error in one table
  // discards the rest instead of giving a partial report.
  add(t, {.title = "x", .status = "done", .completed_at = kDay});
  ASSERT_TRUE(t.db.execute("DROP TABLE time_entries"));
  auto report = build_report(t.db, kDay, kDay + 10, kDay);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "no such table: time_entries");
}

}  // namespace
}  // namespace dayweaver::reports
