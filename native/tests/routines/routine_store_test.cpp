/*
 * Runs the routine store against a fresh TestDb per test: making the table, then saving, listing
 * and deleting routines. save_routine inserts when the routine has no id and updates the row when
 * it has one, and it returns the routine as stored, not as passed in. Direct SQL and t.count look
 * behind that answer, at columns such as created_at and at the activity log. A FakeClock is set
 * where a stored time is checked.
 */
#include <gtest/gtest.h>

#include "routines/routines.h"
#include "testkit/testkit.h"

namespace dayweaver::routines {
namespace {

using clock::FakeClock;
using testkit::kSomeNow;
using testkit::TestDb;

// The routines table is this module's: its schema step makes it on a new file, puts it back
// when it is lost, and changes nothing on a file that has it.
TEST(Schema, TheRoutinesTableIsMadeWhenMissingAndLeftAsItIs) {
  TestDb t;
  // Describes each column on one line as name, type, primary key position, NOT NULL flag and
  // default. A missing table has no columns and gives an empty text, so a table that was not put
  // back cannot match `made`.
  auto schema = [&] {
    std::string out;
    // COALESCE is needed because joining a NULL default with || would make the whole line NULL.
    // Defaults come back as SQL text, quotes included, so an empty string shows as '' and no
    // default as -.
    auto statement = t.db.prepare(
        "SELECT name || ' ' || type || ' ' || pk || ' ' || \"notnull\" || ' ' || "
        "COALESCE(dflt_value, '-') AS line FROM pragma_table_info('routines')");
    EXPECT_TRUE(statement && statement->each([&](sql::Row& row) { out += row.text("line") + "\n"; }));
    return out;
  };
  const std::string made = schema();
  EXPECT_EQ(made,
            "id INTEGER 1 0 -\ntitle TEXT 0 1 -\nproject TEXT 0 1 ''\npriority TEXT 0 1 'normal'\n"
            "estimate_minutes INTEGER 0 0 -\ndays TEXT 0 1 '1,2,3,4,5'\nremind_minute INTEGER 0 0 -\n"
            "active INTEGER 0 1 1\nlast_run_on TEXT 0 0 -\ncreated_at INTEGER 0 1 -\nexternal_id TEXT 0 0 -\n");
  ASSERT_TRUE(save_routine(t.db, Routine{.title = "Kept", .days = {1}}));
  ASSERT_TRUE(initialize(t.db));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM routines"), 1);

  ASSERT_TRUE(t.db.execute("DROP TABLE routines"));
  ASSERT_TRUE(initialize(t.db));
  EXPECT_EQ(schema(), made);
}

TEST(SaveRoutine, InsertsTrimmedAndSortedAndLogsIt) {
  TestDb t;
  FakeClock clock(kSomeNow);
  // Day 7 is outside 0 to 6 and goes, the second 3 is merged and the rest sorted: {7, 3, 3, 1}
  // becomes {1, 3}. Minute 0 is midnight, a real reminder time that must not be taken for none.
  auto saved = save_routine(t.db, Routine{.title = "  Stretch  ",
                                          .project = "  Home ",
                                          .estimate_minutes = 15,
                                          .days = {7, 3, 3, 1},
                                          .remind_minute = 0,
                                          .last_run_on = "2026-03-01"});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->id, 1);
  EXPECT_EQ(saved->title, "Stretch");
  EXPECT_EQ(saved->project, "Home");
  EXPECT_EQ(saved->priority, "normal");
  EXPECT_EQ(saved->estimate_minutes, 15);
  EXPECT_EQ(saved->days, (std::vector<uint8_t>{1, 3}));
  EXPECT_EQ(saved->remind_minute, 0);
  EXPECT_TRUE(saved->active);
  EXPECT_FALSE(saved->last_run_on);  // only the pass writes it
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM routines WHERE days = '1,3' AND created_at = " + std::to_string(kSomeNow)),
            1);
  auto activity = plan::list_activity(t.db, 10);
  ASSERT_EQ(activity->size(), 1u);
  EXPECT_EQ(activity->front().summary, "Added the routine \u201CStretch\u201D");
  EXPECT_FALSE(activity->front().task_id);
}

TEST(SaveRoutine, RefusesBadInputAndWritesNothing) {
  TestDb t;
  // Days out of range count for nothing, so {7} and {200, 9} fail just as {} does. Priorities are
  // matched exactly, with no trimming or change of case, unlike the title. 1440 is 24 * 60, one
  // past the last minute of a day.
  struct Case {
    Routine routine;
    const char* error;
  } cases[] = {
      {{.title = " \t ", .days = {1}}, "Give the routine a name."},
      {{.title = "x", .priority = "Normal", .days = {1}}, "Unknown priority \"Normal\"."},
      {{.title = "x", .priority = " high", .days = {1}}, "Unknown priority \" high\"."},
      {{.title = "x", .days = {7}}, "Pick at least one day."},
      {{.title = "x", .days = {}}, "Pick at least one day."},
      {{.title = "x", .days = {200, 9}}, "Pick at least one day."},
      {{.title = "x", .days = {1}, .remind_minute = 1440}, "Pick a reminder time within the day."},
      {{.title = "x", .days = {1}, .remind_minute = -1}, "Pick a reminder time within the day."},
      {{.id = 42, .title = "x", .days = {1}}, "That routine no longer exists."},
      // The first failing check wins.
      {{.title = "", .priority = "bad", .days = {}}, "Give the routine a name."},
  };
  for (const auto& c : cases) {
    auto saved = save_routine(t.db, c.routine);
    ASSERT_FALSE(saved) << c.error;
    EXPECT_EQ(saved.error(), c.error);
  }
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM routines"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 0);
}

TEST(SaveRoutine, AcceptsTheEdgesOfTheDay) {
  TestDb t;
  // 1439 is 23 * 60 + 59, the last minute of the day; days 0 and 6 are the ends of their range.
  for (int64_t minute : {0, 1439}) {
    auto saved = save_routine(t.db, Routine{.title = "x", .days = {0, 6}, .remind_minute = minute});
    ASSERT_TRUE(saved) << minute;
    EXPECT_EQ(saved->remind_minute, minute);
  }
}

TEST(SaveRoutine, UpdateKeepsLastRunAndCreatedAndLogsNothing) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto first = *save_routine(t.db, Routine{.title = "Stretch", .days = {1}});
  // Set by SQL because a save ignores last_run_on; the update below passes nullopt and must still
  // leave this date in place.
  ASSERT_TRUE(t.db.execute("UPDATE routines SET last_run_on = '2026-03-09'"));
  // An hour later, so an update that rewrote created_at would no longer match kSomeNow.
  clock.advance(3600);
  auto changed = save_routine(t.db, Routine{.id = first.id,
                                            .title = " Yoga ",
                                            .project = "Body",
                                            .priority = "low",
                                            .estimate_minutes = 20,
                                            .days = {5, 2},
                                            .remind_minute = 600,
                                            .active = false,
                                            .last_run_on = std::nullopt});
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(to_json(*changed).dump(),
            R"({"id":1,"title":"Yoga","project":"Body","priority":"low","estimate_minutes":20,"days":[2,5],)"
            R"("remind_minute":600,"active":false,"last_run_on":"2026-03-09"})");
  EXPECT_EQ(t.count("SELECT created_at FROM routines"), kSomeNow);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 1);  // the insert's entry only
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM routines"), 1);
}

TEST(SaveRoutine, SavingADeletedRoutineInsertsNothing) {
  TestDb t;
  auto saved = *save_routine(t.db, Routine{.title = "Stretch", .days = {1}});
  ASSERT_TRUE(delete_routine(t.db, *saved.id));
  // `saved` still carries its id, so this is an update whose row is gone; it must fail rather than
  // fall back to an insert.
  auto again = save_routine(t.db, saved);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "That routine no longer exists.");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM routines"), 0);
}

TEST(Routines, ListByTitleIgnoringCaseAndDeleteKeepsTheirTasks) {
  TestDb t;
  // "b" is saved first and so has id 1, the routine that the task below points to and that is
  // deleted.
  for (const char* title : {"b", "A", "c"}) ASSERT_TRUE(save_routine(t.db, Routine{.title = title, .days = {1}}));
  ASSERT_TRUE(save_routine(t.db, Routine{.title = "off", .days = {1}, .active = false}));
  auto listed = list_routines(t.db);
  ASSERT_TRUE(listed);
  std::vector<std::string> titles;
  for (const auto& r : *listed) titles.push_back(r.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "b", "c", "off"}));

  ASSERT_TRUE(t.db.execute("INSERT INTO tasks (title, created_at, updated_at, routine_id) VALUES ('made', 0, 0, 1)"));
  EXPECT_TRUE(delete_routine(t.db, 1));
  EXPECT_EQ(delete_routine(t.db, 999).error(), "That routine no longer exists.");
  EXPECT_EQ(list_routines(t.db)->size(), 3u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks WHERE routine_id = 1"), 1);
}

}  // namespace
}  // namespace dayweaver::routines
