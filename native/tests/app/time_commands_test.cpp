/*
 * Runs the time-entry commands by name through a TestApp and judges them by their JSON answers,
 * their History summaries and a text dump of the plan's rows. For each correction a new app gets
 * two tasks and one two-hour entry under a fake clock; the command runs, then plan_undo, and the
 * dump must match the one taken before. The second test covers the plain listing and two refusals,
 * which must leave History alone.
 */
#include <gtest/gtest.h>

#include "app/commands.h"
#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

using testkit::kSomeNow;
using testkit::TestApp;

constexpr int64_t kHour = 3600;

// A failed call is recorded as a test failure but doesn't end the test: the caller gets a null
// json and carries on, so further expectations may fail after it.
json must_call(TestApp& f, std::string_view name, const json& args = json::object()) {
  auto answer = f.call(name, args);
  if (!answer) ADD_FAILURE() << name << ": " << answer.error();
  return answer ? json(*answer) : json();
}

std::string rows(TestApp& f) {
  return *f.state.with_db([](sql::Connection& db) -> Result<std::string> { return testkit::plan_rows(db); });
}

// Every correction is one change in History, and undoing it puts every row back as it was.
TEST(TimeCommands, EachCorrectionIsOneChangeThatUndoPutsBack) {
  struct Case {
    const char* command;
    json args;  // besides the task's id
    const char* summary;
  } cases[] = {
      {"plan_add_time", {{"start", kSomeNow - 5 * kHour}, {"end", kSomeNow - 4 * kHour}}, "Added 1h to “Draft”"},
      {"plan_change_time",
       {{"entryId", 1}, {"start", kSomeNow - 3 * kHour}, {"end", kSomeNow - 2 * kHour - 900}},
       "Changed time on “Draft”: 2h → 45m"},
      {"plan_split_time", {{"entryId", 1}, {"at", kSomeNow - 2 * kHour}}, "Split 2h on “Draft” into 1h and 1h"},
      {"plan_move_time", {{"entryId", 1}, {"toTask", 2}}, "Moved 2h from “Draft” to “Review”"},
      {"plan_remove_time", {{"entryId", 1}}, "Removed 2h from “Draft”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    clock::FakeClock clock(kSomeNow);
    // The new app in each pass restarts the ids: Draft is task 1, Review task 2 and the entry
    // below entry 1, which the literal ids in the cases rely on.
    TestApp f;
    must_call(f, "plan_create_task", {{"title", "Draft"}});
    must_call(f, "plan_create_task", {{"title", "Review"}});
    // From three hours to one hour before now, so 2h. The change case ends it at 2h 15m before
    // now, leaving 45m; the split at 2h before now leaves 1h on each side.
    must_call(f, "plan_add_time", {{"id", 1}, {"start", kSomeNow - 3 * kHour}, {"end", kSomeNow - kHour}});
    const std::string before = rows(f);

    json args = c.args;
    args["id"] = 1;
    json answer = must_call(f, c.command, args);
    // The move case expects Draft here too: the answer is about the task given as `id`, not the
    // one that received the entry.
    EXPECT_EQ(answer["task"]["id"], 1);
    EXPECT_TRUE(answer["entries"].is_array());
    EXPECT_EQ(must_call(f, "plan_history", {{"limit", 1}})[0]["summary"], c.summary);
    // Without this, a command that changed nothing would pass the undo check below.
    EXPECT_NE(rows(f), before);

    must_call(f, "plan_undo");
    EXPECT_EQ(rows(f), before);
  }
}

TEST(TimeCommands, ListingReadsAndRefusalsAnswerTheirText) {
  clock::FakeClock clock(kSomeNow);
  TestApp f;
  must_call(f, "plan_create_task", {{"title", "Draft"}});
  json listed = must_call(f, "plan_time_entries", {{"id", 1}});
  EXPECT_EQ(listed["entries"], json::array());
  EXPECT_EQ(listed["task"]["title"], "Draft");
  EXPECT_EQ(f.call("plan_add_time", {{"id", 1}, {"start", kSomeNow}, {"end", kSomeNow + 60}}).error(),
            "Time can't be in the future.");
  EXPECT_EQ(f.call("plan_remove_time", {{"id", 1}}).error(),
            "invalid args `entryId` for command `plan_remove_time`: command plan_remove_time missing required key "
            "entryId");
  EXPECT_EQ(must_call(f, "plan_history").size(), 1u);  // only the task's creation
}

}  // namespace
}  // namespace dayweaver::app
