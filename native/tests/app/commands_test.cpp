/*
 * Drives the plan commands by name, with JSON arguments, through TestApp::call and checks the
 * record or the exact error text that comes back. Each test builds its own TestApp, so ids start
 * again at 1 and a literal such as {"id": 1} means the first record of its kind made in that test.
 * Later calls in a test build on earlier ones, so their order matters. The lock test goes past the
 * command table, throws inside with_db, and then returns to the table to see what the commands
 * answer.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

using testkit::TestApp;
using namespace nlohmann::literals;

TEST(Commands, CreateListUpdateAndDeleteThroughTheTable) {
  TestApp f;
  // The title is trimmed and a null bucket counts as not given, so " Draft " with null comes back
  // as "Draft" in "today".
  auto created = f.call("plan_create_task", R"({"title": " Draft ", "bucket": null, "project": "Work"})"_json);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ((*created)["title"], "Draft");
  EXPECT_EQ((*created)["bucket"], "today");
  // The record's keys come in their fixed order, with nulls written out.
  std::vector<std::string> keys;
  // Walks the keys in the order the answer holds them. A JSON object that sorted its keys would
  // start with "bucket", so the answer has to keep insertion order for this to pass.
  for (auto& [key, value] : created->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "notes", "status", "priority", "bucket", "project",
                                            "estimate_minutes", "tracked_seconds", "timer_started_at", "due_at",
                                            "sort_order", "created_at", "updated_at", "completed_at", "remind_at",
                                            "routine_id", "files", "comments"}));
  EXPECT_TRUE((*created)["due_at"].is_null());

  auto updated = f.call("plan_update_task", R"({"id": 1, "patch": {"status": "done", "estimate_minutes": 30}})"_json);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ((*updated)["estimate_minutes"], 30);
  EXPECT_EQ(f.call("plan_list_tasks")->size(), 1u);

  // A null limit is accepted like an absent one. Entry 0 is the newest, here the move to Done and
  // not the creation before it.
  auto activity = f.call("plan_activity", R"({"limit": null})"_json);
  EXPECT_EQ((*activity)[0]["summary"], "Moved “Draft” to Done");

  EXPECT_TRUE(f.call("plan_delete_task", R"({"id": 1})"_json)->is_null());
  EXPECT_EQ(f.call("plan_list_tasks")->size(), 0u);
}

TEST(Commands, ArgumentErrorsNameTheArgumentAndTheCommandAndRunNothing) {
  TestApp f;
  // The state the bad calls must leave alone: one task titled "A" with one file and no running
  // timer. The checks after the loop would show a changed title, a detached file or a started
  // timer.
  ASSERT_TRUE(f.call("plan_create_task", R"({"title": "A"})"_json));
  ASSERT_TRUE(f.call("plan_attach_file", R"({"id": 1, "path": "/tmp/a.txt"})"_json));
  // Names are matched exactly, so `file_id` does not stand in for `fileId`. Numbers are not
  // converted: "1" and 1.0 are both refused where an i64 is expected. The row with `due_at` 1.5
  // also carries a good title, to show that a bad field refuses the whole patch.
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"plan_create_task", R"({})",
       "invalid args `title` for command `plan_create_task`: command plan_create_task missing required key title"},
      {"plan_create_task", R"({"title": 7})",
       "invalid args `title` for command `plan_create_task`: invalid type: an integer, expected a string"},
      {"plan_create_task", R"({"title": "x", "bucket": 3})",
       "invalid args `bucket` for command `plan_create_task`: invalid type: an integer, expected a string"},
      {"plan_detach_file", R"({"id": 1, "file_id": 1})",
       "invalid args `fileId` for command `plan_detach_file`: command plan_detach_file missing required key fileId"},
      {"plan_toggle_timer", R"({"id": "1"})",
       "invalid args `id` for command `plan_toggle_timer`: invalid type: a string, expected i64"},
      {"plan_toggle_timer", R"({"id": 1.0})",
       "invalid args `id` for command `plan_toggle_timer`: invalid type: a number with a fraction or exponent, "
       "expected i64"},
      {"plan_toggle_timer", R"({"id": null})",
       "invalid args `id` for command `plan_toggle_timer`: invalid type: null, expected i64"},
      {"plan_activity", R"({"limit": "5"})",
       "invalid args `limit` for command `plan_activity`: invalid type: a string, expected i64"},
      {"plan_update_task", R"({"id": 1, "patch": {"due_at": 1.5, "title": "changed"}})",
       "invalid args `patch` for command `plan_update_task`: `due_at` must be a 64-bit integer or null, not a number "
       "with a fraction or exponent"},
      {"plan_update_task", R"({"id": 1})",
       "invalid args `patch` for command `plan_update_task`: command plan_update_task missing required key patch"},
      {"Plan_list_tasks", R"({})", "command Plan_list_tasks not found"},
  };
  for (const auto& c : cases) {
    auto result = f.call(c.command, json::parse(c.args));
    ASSERT_FALSE(result) << c.command << " " << c.args;
    EXPECT_EQ(result.error(), c.error);
  }
  auto task = f.call("plan_list_tasks");
  EXPECT_EQ((*task)[0]["title"], "A");
  EXPECT_EQ((*task)[0]["files"].size(), 1u);
  EXPECT_FALSE((*task)[0]["timer_started_at"].is_number());
}

TEST(Commands, NotesAndCommentsAnswerTheirRecords) {
  TestApp f;
  auto notes = f.call("plan_add_note", R"({"body": "Line one\nLine two"})"_json);
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0]["done_at"], nullptr);
  // The task's title is the first line of the note's body, and the note leaves the open list.
  auto task = f.call("plan_note_to_task", R"({"id": 1})"_json);
  EXPECT_EQ((*task)["title"], "Line one");
  EXPECT_EQ(f.call("plan_list_notes")->size(), 0u);
  auto commented = f.call("plan_add_comment", R"({"id": 1, "body": "halfway"})"_json);
  EXPECT_EQ((*commented)["comments"][0]["body"], "halfway");
  // Note 1 has already become a task, yet finishing it is no error and answers the empty list. Id
  // 99 was never given out, so that lookup fails with the database's own text.
  EXPECT_EQ(f.call("plan_finish_note", R"({"id": 1})"_json)->size(), 0u);
  EXPECT_EQ(f.call("plan_finish_note", R"({"id": 99})"_json).error(), "Query returned no rows");
  EXPECT_EQ(f.call("plan_add_comment", R"({"id": 1, "body": " "})"_json).error(), "Write something first.");
}

TEST(Commands, AThrowingOperationPoisonsTheLockForGood) {
  TestApp f;
  // The return type is written out because a lambda that only throws would deduce void. The
  // exception must reach the caller unchanged and still mark the lock on its way out.
  EXPECT_THROW(f.state.with_db([](sql::Connection&) -> Status { throw std::runtime_error("bug"); }),
               std::runtime_error);
  // Reads are refused as well as writes, since an operation that stopped part-way may have left
  // anything behind.
  for (const char* command : {"plan_list_tasks", "plan_list_notes", "plan_activity"}) {
    EXPECT_EQ(f.call(command).error(), "poisoned lock: another task failed inside");
  }
  EXPECT_EQ(f.call("plan_create_task", R"({"title": "x"})"_json).error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace dayweaver::app
