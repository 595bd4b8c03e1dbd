#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "plan/journal.h"
#include "routines/routines.h"
#include "support/local_time.h"
#include "testkit/testkit.h"

namespace dayweaver::routines {
namespace {

using local_time::Date;
using testkit::kZones;
using testkit::ScopedTz;
using testkit::TestDb;

// A wall time of the zone in force; the earlier instant when it occurs twice.
int64_t at(const Date& date, int hour, int minute) { return local_time::resolve(date, hour, minute).earliest; }

constexpr Date kSunday{2026, 3, 8};
constexpr Date kMonday{2026, 3, 9};

Result<int64_t> pass_at(sql::Connection& db, int64_t now) {
  LocalDay day = local_day_of(now);
  return run_routines(db, day.date, day.midnight, now);
}

int64_t saved_id(sql::Connection& db, const Routine& routine) {
  auto saved = save_routine(db, routine);
  EXPECT_TRUE(saved) << saved.error();
  return saved ? *saved->id : 0;
}

std::string last_run_on(TestDb& t, int64_t id) {
  auto statement = *t.db.prepare("SELECT COALESCE(last_run_on, '') AS last FROM routines WHERE id = ?1");
  statement.bind(1, id);
  EXPECT_TRUE(statement.one());
  return statement.row().text("last");
}

TEST(LocalDay, MidnightIsTheDaysFirstInstantOrTheTimeOfThePass) {
  struct Case {
    const char* zone;
    Date date;
    bool midnight_exists;
  } cases[] = {
      {"UTC", kMonday, true},
      {"Europe/Berlin", {2026, 3, 29}, true},  // clocks change at 02:00, midnight is there
      {"America/New_York", {2026, 11, 1}, true},
      {"Australia/Lord_Howe", {2026, 4, 5}, true},  // a 30-minute change at 02:00
      {"America/Santiago", {2026, 9, 6}, false},    // 00:00 jumps to 01:00
      {"Asia/Beirut", {2026, 3, 29}, false},
      {"America/Havana", {2026, 11, 1}, true},  // 00:00 happens twice: the earlier one
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    SCOPED_TRACE(c.zone);
    const int64_t now = at(c.date, 8, 0);
    LocalDay day = local_day_of(now);
    EXPECT_EQ(day.date, c.date);
    if (c.midnight_exists) {
      local_time::Resolved midnight = local_time::resolve(c.date, 0, 0);
      EXPECT_EQ(day.midnight, midnight.earliest);
      EXPECT_EQ(local_time::local_date(day.midnight), c.date);
      EXPECT_NE(local_time::local_date(day.midnight - 1), c.date);
    } else {
      EXPECT_EQ(day.midnight, now);
    }
  }
}

TEST(RunRoutines, RunsOnItsWeekdaysOncePerDayAndReusesTheOpenTask) {
  for (const char* zone : kZones) {
    ScopedTz tz(zone);
    SCOPED_TRACE(zone);
    TestDb t;
    int64_t id = saved_id(t.db, Routine{.title = "Stretch",
                                        .project = "Body",
                                        .priority = "high",
                                        .estimate_minutes = 15,
                                        .days = {1, 2, 3, 4, 5}});

    EXPECT_EQ(pass_at(t.db, at(kSunday, 8, 0)), 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 0);

    EXPECT_EQ(pass_at(t.db, at(kMonday, 8, 0)), 1);
    auto task = plan::load_task(t.db, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, "Stretch");
    EXPECT_EQ(task->project, "Body");
    EXPECT_EQ(task->bucket, "today");
    EXPECT_EQ(task->priority, "high");
    EXPECT_EQ(task->estimate_minutes, 15);
    EXPECT_EQ(task->routine_id, id);
    EXPECT_EQ(last_run_on(t, id), "2026-03-09");

    // Later the same day: nothing, even after the task left Today.
    ASSERT_TRUE(plan::update_task(t.db, 1, plan::TaskPatch{.bucket = "backlog"}));
    EXPECT_EQ(pass_at(t.db, at(kMonday, 23, 59)), 0);
    EXPECT_EQ(plan::load_task(t.db, 1)->bucket, "backlog");

    // Next weekday: the open task comes back to Today as it is; no second task.
    ASSERT_TRUE(plan::update_task(t.db, 1, plan::TaskPatch{.title = "Stretch more", .priority = "low"}));
    EXPECT_EQ(pass_at(t.db, at(kMonday.plus_days(1), 7, 0)), 1);
    task = plan::load_task(t.db, 1);
    EXPECT_EQ(task->bucket, "today");
    EXPECT_EQ(task->title, "Stretch more");
    EXPECT_EQ(task->priority, "low");
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 1);

    // Once it is done, the next weekday makes a new one from the routine.
    ASSERT_TRUE(plan::update_task(t.db, 1, plan::TaskPatch{.status = "done"}));
    EXPECT_EQ(pass_at(t.db, at(kMonday.plus_days(2), 7, 0)), 1);
    auto fresh = plan::load_task(t.db, 2);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->title, "Stretch");
    EXPECT_EQ(fresh->priority, "high");
    EXPECT_EQ(fresh->estimate_minutes, 15);
    EXPECT_EQ(fresh->routine_id, id);
    EXPECT_EQ(last_run_on(t, id), "2026-03-11");
  }
}

// A pass is one change from the routines, which undo takes back whole.
TEST(RunRoutines, APassIsOneJournalledChange) {
  ScopedTz tz("UTC");
  TestDb t;
  saved_id(t.db, Routine{.title = "Stretch", .days = {1}});
  saved_id(t.db, Routine{.title = "Water the plants", .days = {1}});
  const std::string before = testkit::plan_rows(t.db);
  EXPECT_EQ(pass_at(t.db, at(kMonday, 8, 0)), 2);
  auto entries = plan::list_journal(t.db, std::nullopt);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].source, "routines");
  EXPECT_EQ((*entries)[0].changes, 4);  // two tasks and two routines' last run
  ASSERT_TRUE(plan::undo(t.db, {(*entries)[0].id}, false, plan::kFromWindow));
  EXPECT_EQ(testkit::plan_rows(t.db), before);
}

TEST(RunRoutines, InactiveRoutinesAndDaysAboveSixNeverRun) {
  TestDb t;
  saved_id(t.db, Routine{.title = "Off", .days = {0, 1, 2, 3, 4, 5, 6}, .active = false});
  ASSERT_TRUE(t.db.execute("INSERT INTO routines (title, days, created_at) VALUES ('Nine', '9,7,200', 0)"));
  for (int day = 0; day < 7; ++day) EXPECT_EQ(pass_at(t.db, at(kSunday.plus_days(day), 12, 0)), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 0);
}

TEST(RunRoutines, SetsTheDaysReminderOnlyWhileItIsAhead) {
  for (const char* zone : kZones) {
    ScopedTz tz(zone);
    SCOPED_TRACE(zone);
    TestDb t;
    saved_id(t.db, Routine{.title = "Pills", .days = {0, 1, 2, 3, 4, 5, 6}, .remind_minute = 540});

    ASSERT_EQ(pass_at(t.db, at(kMonday, 8, 0)), 1);
    EXPECT_EQ(t.count("SELECT remind_at FROM tasks"), at(kMonday, 9, 0));
    EXPECT_EQ(t.count("SELECT reminded_at IS NULL FROM tasks"), 1);

    // Delivered; the next day's pass sets a new one and makes it pending again.
    ASSERT_TRUE(t.db.execute("UPDATE tasks SET reminded_at = remind_at"));
    ASSERT_EQ(pass_at(t.db, at(kMonday.plus_days(1), 8, 0)), 1);
    EXPECT_EQ(t.count("SELECT remind_at FROM tasks"), at(kMonday.plus_days(1), 9, 0));
    EXPECT_EQ(t.count("SELECT reminded_at IS NULL FROM tasks"), 1);

    // A pass after the minute leaves the reminder fields alone.
    ASSERT_TRUE(t.db.execute("UPDATE tasks SET reminded_at = remind_at"));
    ASSERT_EQ(pass_at(t.db, at(kMonday.plus_days(2), 9, 30)), 1);
    EXPECT_EQ(t.count("SELECT remind_at FROM tasks"), at(kMonday.plus_days(1), 9, 0));
    EXPECT_EQ(t.count("SELECT reminded_at FROM tasks"), at(kMonday.plus_days(1), 9, 0));
    // Exactly at the minute is not ahead either.
    ASSERT_EQ(pass_at(t.db, at(kMonday.plus_days(3), 9, 0)), 1);
    EXPECT_EQ(t.count("SELECT remind_at FROM tasks"), at(kMonday.plus_days(1), 9, 0));
  }
}

// The reminder is midnight plus the minutes, so on a day whose clocks change before the
// minute it lands off the wall-clock minute by the size of the change.
TEST(RunRoutines, AWeekAcrossAClockChangeRunsDailyAndCountsTheReminderFromMidnight) {
  struct Case {
    const char* zone;
    Date change;  // the day the clocks change (UTC: an ordinary day)
  } cases[] = {
      {"UTC", {2026, 3, 29}},
      {"Europe/Berlin", {2026, 3, 29}},   // forward one hour
      {"Europe/Berlin", {2026, 10, 25}},  // back one hour
      {"America/New_York", {2026, 3, 8}},
      {"Australia/Lord_Howe", {2026, 4, 5}},   // back 30 minutes
      {"Australia/Lord_Howe", {2026, 10, 4}},  // forward 30 minutes
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    SCOPED_TRACE(std::string(c.zone) + " " + c.change.iso());
    TestDb t;
    int64_t id = saved_id(t.db, Routine{.title = "Walk", .days = {0, 1, 2, 3, 4, 5, 6}, .remind_minute = 540});
    for (int offset = -3; offset <= 3; ++offset) {
      const Date day = c.change.plus_days(offset);
      SCOPED_TRACE(day.iso());
      ASSERT_EQ(pass_at(t.db, at(day, 0, 30)), 1);
      const int64_t length = at(day.plus_days(1), 0, 0) - at(day, 0, 0);
      const int64_t remind_at = t.count("SELECT remind_at FROM tasks");
      EXPECT_EQ(remind_at, at(day, 0, 0) + 540 * 60);
      auto wall = local_time::local_datetime(remind_at);
      EXPECT_EQ(wall.date, day);
      EXPECT_EQ(wall.hour * 60 + wall.minute, 540 + (86400 - length) / 60);
      EXPECT_EQ(last_run_on(t, id), day.iso());
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 1);
  }
}

TEST(RunRoutines, OnADayWithoutMidnightTheReminderCountsFromThePass) {
  for (const char* zone : {"America/Santiago", "Asia/Beirut"}) {
    ScopedTz tz(zone);
    SCOPED_TRACE(zone);
    const Date day = std::string(zone) == "Asia/Beirut" ? Date{2026, 3, 29} : Date{2026, 9, 6};
    TestDb t;
    saved_id(t.db, Routine{.title = "Walk", .days = {0}, .remind_minute = 540});
    const int64_t now = at(day, 8, 0);
    ASSERT_EQ(pass_at(t.db, now), 1);
    EXPECT_EQ(t.count("SELECT remind_at FROM tasks"), now + 540 * 60);
  }
}

TEST(RunRoutines, AFailingRoutineEndsThePassAndLeavesNothingHalfDone) {
  TestDb t;
  for (const char* title : {"Alpha", "Broken", "Charlie"}) saved_id(t.db, Routine{.title = title, .days = {1}});
  ASSERT_TRUE(
      // Refused once Broken's task row is written, so the step has something to roll back.
      t.db.execute("CREATE TRIGGER refuse BEFORE INSERT ON plan_activity WHEN NEW.summary = 'Added “Broken”' "
                   "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
  auto ran = pass_at(t.db, at(kMonday, 8, 0));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "refused by the test");
  EXPECT_EQ(last_run_on(t, 1), "2026-03-09");
  EXPECT_EQ(last_run_on(t, 2), "");
  EXPECT_EQ(last_run_on(t, 3), "");
  // Broken's task (and its activity entry) went with its rolled-back step.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity WHERE summary = 'Added “Broken”'"), 0);

  ASSERT_TRUE(t.db.execute("DROP TRIGGER refuse"));
  EXPECT_EQ(pass_at(t.db, at(kMonday, 9, 0)), 2);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 3);
}

// The runner's pass and a save's pass run on two connections at once; each routine's step
// re-reads the routine inside a write transaction, so the second one sees the first's run.
TEST(RunRoutines, OverlappingPassesOnTwoConnectionsPutOneTaskPerRoutinePerDay) {
  TestDb t;
  constexpr int kRoutines = 25, kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kRoutines; ++i) {
      saved_id(t.db,
               Routine{.title = "R" + std::to_string(round) + "-" + std::to_string(i), .days = {0, 1, 2, 3, 4, 5, 6}});
    }
    // Each round is a new day for every routine, and new routines need new tasks.
    const Date day = kMonday.plus_days(round);
    const int64_t now = at(day, 8, 0);
    std::latch go(2);
    int64_t counts[2] = {0, 0};
    std::string errors[2];
    auto pass = [&](int which) {
      auto db = t.another_connection();
      go.arrive_and_wait();
      auto ran = run_routines(db, day, at(day, 0, 0), now);
      if (ran)
        counts[which] = *ran;
      else
        errors[which] = ran.error();
    };
    std::thread a(pass, 0), b(pass, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0] + errors[1], "");
    const int64_t routines_so_far = (round + 1) * kRoutines;
    EXPECT_EQ(counts[0] + counts[1], routines_so_far) << "round " << round;
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM routines WHERE last_run_on = '" + day.iso() + "'"), routines_so_far);
  }
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM (SELECT routine_id FROM tasks GROUP BY routine_id HAVING COUNT(*) > 1)"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), kRoutines * kRounds);
}

TEST(TakeDueReminders, DueAtOrBeforeNowOnceAndNeverForDoneTasks) {
  TestDb t;
  const int64_t now = testkit::kSomeNow;
  struct Row {
    const char* title;
    const char* status;
    std::optional<int64_t> remind_at;
    std::optional<int64_t> reminded_at;
  } rows[] = {
      {"exactly now", "todo", now, std::nullopt},       {"an hour ago", "waiting", now - 3600, std::nullopt},
      {"in a second", "todo", now + 1, std::nullopt},   {"done", "done", now - 60, std::nullopt},
      {"already reminded", "todo", now - 60, now - 30}, {"no reminder", "todo", std::nullopt, std::nullopt},
  };
  auto insert = *t.db.prepare(
      "INSERT INTO tasks (title, status, remind_at, reminded_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 0, "
      "0)");
  for (const auto& r : rows) {
    insert.bind(1, r.title).bind(2, r.status).bind(3, r.remind_at).bind(4, r.reminded_at);
    ASSERT_TRUE(insert.run());
  }
  auto due = take_due_reminders(t.db, [&] { return now; });
  ASSERT_TRUE(due) << due.error();
  ASSERT_EQ(due->size(), 2u);
  EXPECT_EQ((*due)[0].title, "exactly now");
  EXPECT_EQ((*due)[1].title, "an hour ago");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks WHERE reminded_at = " + std::to_string(now)), 2);
  EXPECT_TRUE(take_due_reminders(t.db, [&] { return now; })->empty());
  EXPECT_EQ(take_due_reminders(t.db, [&] { return now + 1; })->size(), 1u);
}

}  // namespace
}  // namespace dayweaver::routines
