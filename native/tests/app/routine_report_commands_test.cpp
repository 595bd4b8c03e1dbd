/*
 * Checks the routine commands, the report and the saving of a text file through the command entry,
 * down to the exact text of answers and errors. Saving a routine also runs the day's pass, so one
 * call can leave a routine, a task and two activity lines, and the tests look at each in turn.
 * Which day it is depends on both the fake clock and the time zone, so these are set before a
 * routine is saved. Refused calls are followed by a look at the lists, to show that nothing was
 * written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/commands.h"
#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

using testkit::TestApp;
using namespace nlohmann::literals;

// kSomeNow is on Tuesday 2026-03-10 in every test zone (late evening at Lord Howe).
TEST(RoutineCommands, SavingRunsTodaysPassAtOnceAndAnswersTheRoutineAsSaved) {
  for (const char* zone : testkit::kZones) {
    testkit::ScopedTz tz(zone);
    SCOPED_TRACE(zone);
    TestApp f;
    clock::FakeClock clock(testkit::kSomeNow);
    // The days are cleaned up before saving: the second 2 is dropped as a repeat and 9 as no day
    // of the week, which leaves [2], the Tuesday the clock stands on. The title is trimmed.
    auto saved = f.call("plan_save_routine", R"({"routine": {"title": "  Stretch ", "days": [2, 2, 9]}})"_json);
    ASSERT_TRUE(saved) << saved.error();
    // Comparing the dumped text fixes the order of the keys as well as their values. `last_run_on`
    // is still null, as the answer shows the routine from before the pass; the listing further
    // down has the date.
    EXPECT_EQ(saved->dump(),
              R"({"id":1,"title":"Stretch","project":"","priority":"normal","estimate_minutes":null,"days":[2],)"
              R"("remind_minute":null,"active":true,"last_run_on":null})");
    auto tasks = f.call("plan_list_tasks");
    ASSERT_EQ(tasks->size(), 1u);
    EXPECT_EQ((*tasks)[0]["title"], "Stretch");
    EXPECT_EQ((*tasks)[0]["routine_id"], 1);
    auto activity = f.call("plan_activity");
    // The newest line comes first, so the routine at index 1 was recorded before the task it made
    // at index 0.
    EXPECT_EQ((*activity)[1]["summary"], "Added the routine “Stretch”");
    EXPECT_EQ((*activity)[0]["summary"], "Added “Stretch”");

    auto listed = f.call("plan_list_routines");
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["last_run_on"], "2026-03-10");

    // Saved again the same day: it already ran, so no second task.
    ASSERT_TRUE(f.call("plan_save_routine", R"({"routine": {"id": 1, "title": "Stretch", "days": [2]}})"_json));
    EXPECT_EQ(f.call("plan_list_tasks")->size(), 1u);

    EXPECT_TRUE(f.call("plan_delete_routine", R"({"id": 1})"_json)->is_null());
    // Deleting the same routine again is an error, not a silent success.
    EXPECT_EQ(f.call("plan_delete_routine", R"({"id": 1})"_json).error(), "That routine no longer exists.");
    EXPECT_EQ(f.call("plan_list_routines")->size(), 0u);
  }
}

TEST(RoutineCommands, BadRoutinesAreRefusedAndNothingIsWritten) {
  TestApp f;
  const std::string prefix = "invalid args `routine` for command `plan_save_routine`: ";
  // The rows fail at two stages. A wrong type or a day outside 0 to 255, such as 300, is refused
  // while the argument is read and carries the prefix. Day 7 fits that range but is no weekday, so
  // no day is left, and the plan's own text comes back without the prefix.
  struct Case {
    const char* args;
    std::string error;
  } cases[] = {
      {R"({"routine": {"title": "x", "days": [1], "estimate_minutes": 0.5}})",
       prefix + "`estimate_minutes` must be a 64-bit integer or null, not a number with a fraction or exponent"},
      {R"({"routine": {"title": "x", "days": ["1"]}})",
       prefix + "`days` must hold integers from 0 to 255, not a string"},
      {R"({"routine": {"title": "x", "days": [300]}})", prefix + "`days` must hold integers from 0 to 255, not 300"},
      {R"({"routine": {"title": null, "days": [1]}})", prefix + "`title` must be a string, not null"},
      {R"({"routine": {"title": "x"}})", prefix + "missing field `days`"},
      {R"({})",
       "invalid args `routine` for command `plan_save_routine`: command plan_save_routine missing required key "
       "routine"},
      {R"({"routine": {"title": "x", "days": [7]}})", "Pick at least one day."},
  };
  for (const auto& c : cases) {
    auto result = f.call("plan_save_routine", json::parse(c.args));
    ASSERT_FALSE(result) << c.args;
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(f.call("plan_delete_routine", R"({"id": "1"})"_json).error(),
            "invalid args `id` for command `plan_delete_routine`: invalid type: a string, expected i64");
  EXPECT_EQ(f.call("plan_list_routines")->size(), 0u);
  // The activity is checked too, since a refused save must not leave a line saying that a routine
  // was added.
  EXPECT_EQ(f.call("plan_activity")->size(), 0u);
}

TEST(ReportCommands, ReportAndSaveTextFile) {
  TestApp f;
  // Equal bounds and reversed bounds both count as an empty period.
  EXPECT_EQ(f.call("plan_report", R"({"from": 100, "to": 100})"_json).error(), "The report period is empty.");
  EXPECT_EQ(f.call("plan_report", R"({"from": 100, "to": 50})"_json).error(), "The report period is empty.");
  EXPECT_EQ(f.call("plan_report", R"({"from": 100})"_json).error(),
            "invalid args `to` for command `plan_report`: command plan_report missing required key to");

  // Set before the task is created, so that its creation time is kSomeNow and falls inside the
  // report's range of 10 seconds either side.
  clock::FakeClock clock(testkit::kSomeNow);
  ASSERT_TRUE(f.call("plan_create_task", R"({"title": "Write"})"_json));
  auto report = f.call("plan_report", json{{"from", testkit::kSomeNow - 10}, {"to", testkit::kSomeNow + 10}});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["added"], 1);
  // No timer ran, and the answer holds an empty array here, not null.
  EXPECT_EQ((*report)["spans"], ordered_json::array());

  const std::string path = f.dir.file("report.md");
  EXPECT_TRUE(f.call("save_text_file", json{{"path", path}, {"contents", "# Week\n"}})->is_null());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "# Week\n");
  // Missing folders are not created on the way. The system's reason is passed on at the end of the
  // message.
  EXPECT_EQ(f.call("save_text_file", json{{"path", f.dir.file("no/such/report.md")}, {"contents", ""}}).error(),
            "Couldn't save the file: No such file or directory");
}

}  // namespace
}  // namespace dayweaver::app
