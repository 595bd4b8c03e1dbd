/*
 * Makes changes through the commands and checks the journal they leave: what counts as one entry,
 * what undo and redo bring back, and what happens when a change fails part-way. The tests compare
 * the plan's rows as text before and after, and count journal entries apart from that, so a change
 * to the plan and a change to its history are caught separately. Steps that should succeed go
 * through must_call, and refusals through f.call, which keeps the error. History and activity list
 * the newest entry first, so index 0 has to be read before the next change is made.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/commands.h"
#include "plan/journal.h"
#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

using testkit::TestApp;
using namespace nlohmann::literals;

// A failed command is recorded under its name and answered with a null json, so the test goes on
// without reading an empty result. ADD_FAILURE is used because the ASSERT macros return without a
// value and cannot stand in a function that returns one.
json must_call(TestApp& f, std::string_view name, const json& args = json::object()) {
  auto answer = f.call(name, args);
  if (!answer) ADD_FAILURE() << name << ": " << answer.error();
  return answer ? json(*answer) : json();
}

// The plan as text, the measure for "nothing changed". The activity is not part of it: an undo
// adds a line there, and the text still equals the one taken before the change. The result is read
// unchecked, so the database must still answer.
std::string rows(TestApp& f) {
  return *f.state.with_db([](sql::Connection& db) -> Result<std::string> { return testkit::plan_rows(db); });
}

// Counts the entries straight from the table, as asking through a command could hide an entry
// which that command itself had written.
int64_t journal_size(TestApp& f) {
  return *f.state.with_db([](sql::Connection& db) -> Result<int64_t> {
    auto count = db.prepare("SELECT count(*) AS n FROM plan_journal");
    DW_TRY(count->one());
    return count->row().i64("n");
  });
}

// A task with an update, a file, a finished timer run and a running one: everything undo must
// bring back with a deleted task.
int64_t full_task(TestApp& f) {
  const int64_t id =
      must_call(f, "plan_create_task", R"({"title": "Tile the bathroom", "project": "Home"})"_json)["id"];
  must_call(f, "plan_add_comment", {{"id", id}, {"body", "Ordered the grout"}});
  must_call(f, "plan_attach_file", {{"id", id}, {"path", f.dir.file("plan.pdf")}});
  // Three toggles start, stop and start the timer again, which leaves one finished run and one
  // still running.
  must_call(f, "plan_toggle_timer", {{"id", id}});
  must_call(f, "plan_toggle_timer", {{"id", id}});
  must_call(f, "plan_toggle_timer", {{"id", id}});
  return id;
}

TEST(Journal, EveryWindowChangeIsOneEntryAndUndoAndRedoTakeItBackAndForth) {
  TestApp f;
  const int64_t id = full_task(f);
  // One entry for each call in full_task: the creation, the update, the file and three timer
  // toggles make 6.
  EXPECT_EQ(journal_size(f), 6);
  const std::string before = rows(f);

  must_call(f, "plan_delete_task", {{"id", id}});
  json history = must_call(f, "plan_history");
  EXPECT_EQ(history[0]["source"], "window");
  EXPECT_EQ(history[0]["kind"], "change");
  EXPECT_EQ(history[0]["summary"], "Deleted “Tile the bathroom”");
  // The lines are searched for anywhere in the answer, so their order is not fixed by this test.
  const json lines = must_call(f, "plan_history_changes", {{"id", history[0]["id"]}});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Deleted task “Tile the bathroom”"), lines.end()) << lines.dump();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Removed an update from “Tile the bathroom”"), lines.end());

  // The task comes back whole, under its old id, with its update, file and time.
  json undone = must_call(f, "plan_undo");
  EXPECT_EQ(undone["summary"], "Undid “Deleted “Tile the bathroom””");
  EXPECT_TRUE(undone["blocked"].is_null());
  EXPECT_EQ(rows(f), before);
  EXPECT_EQ(must_call(f, "plan_activity")[0]["summary"], "Undid “Deleted “Tile the bathroom””");

  // Redo deletes the task again and the undo after it restores the same rows, so one entry can go
  // back and forth more than once.
  json redone = must_call(f, "plan_redo");
  EXPECT_EQ(redone["summary"], "Redid “Deleted “Tile the bathroom””");
  EXPECT_EQ(must_call(f, "plan_list_tasks").size(), 0u);
  must_call(f, "plan_undo");
  EXPECT_EQ(rows(f), before);

  // Undo walks back change by change; a new change ends what can be redone.
  for (int i = 0; i < 6; ++i) must_call(f, "plan_undo");
  EXPECT_EQ(f.call("plan_undo").error(), "Nothing to undo.");
  EXPECT_EQ(must_call(f, "plan_list_tasks").size(), 0u);
  // Redo starts with the change undone last. Undo ran from newest to oldest, so that is the
  // creation, and the task is back with its title while five changes still wait. The note added
  // next drops those five.
  must_call(f, "plan_redo");
  EXPECT_EQ(must_call(f, "plan_list_tasks")[0]["title"], "Tile the bathroom");
  must_call(f, "plan_add_note", R"({"body": "Call the printer"})"_json);
  EXPECT_EQ(f.call("plan_redo").error(), "Nothing to redo.");

  // Reading leaves no entry.
  const int64_t size = journal_size(f);
  must_call(f, "plan_list_tasks");
  must_call(f, "plan_history");
  EXPECT_EQ(journal_size(f), size);
}

// A later change of the same field stands in undo's way; one of another field does not.
TEST(Journal, UndoLeavesNewerChangesAloneAndSaysWhichStandInTheWay) {
  // In the second row the patch sets title A to B and notes to "n", and then the title becomes C.
  // Undoing the patch is blocked by the title. With the conflict skipped the title stays C, while
  // the notes, which nobody touched since, go back to empty.
  struct Case {
    const char* name;
    json first;  // the patch undone
    json later;  // the patch made after it
    bool delete_later;
    const char* blocked;      // the text, or nullptr when undo goes through
    const char* title_after;  // with the rest undone (or all, when nothing stands in the way)
    const char* notes_after;
  } cases[] = {
      {"another field", R"({"title": "B"})"_json, R"({"status": "waiting"})"_json, false, nullptr, "A", ""},
      {"the same field", R"({"title": "B", "notes": "n"})"_json, R"({"title": "C"})"_json, false,
       "“C” was changed again since (name).", "C", ""},
      {"the task deleted", R"({"notes": "n"})"_json, json(), true, "“A” has been deleted since.", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp f;
    const int64_t id = must_call(f, "plan_create_task", R"({"title": "A"})"_json)["id"];
    must_call(f, "plan_update_task", {{"id", id}, {"patch", c.first}});
    // Read before the later change is made, as index 0 would name that one afterwards.
    const int64_t entry = must_call(f, "plan_history")[0]["id"];
    if (c.delete_later) {
      must_call(f, "plan_delete_task", {{"id", id}});
    } else {
      must_call(f, "plan_update_task", {{"id", id}, {"patch", c.later}});
    }
    const std::string before = rows(f);
    // The entry is named because a plain undo would take the newest change, which is the later one
    // and has nothing in its way.
    json outcome = must_call(f, "plan_undo", {{"ids", {entry}}});
    if (!c.blocked) {
      EXPECT_TRUE(outcome["blocked"].is_null());
      EXPECT_EQ(outcome["undone"], json::array({entry}));
    } else {
      // Nothing is half undone: the plan stays as it was until the user says to undo the rest.
      EXPECT_EQ(outcome["blocked"], c.blocked);
      EXPECT_EQ(outcome["undone"], json::array());
      EXPECT_EQ(outcome["conflicts"][0]["entry"], entry);
      EXPECT_EQ(rows(f), before);
      auto rest = f.call("plan_undo", {{"ids", {entry}}, {"skipConflicts", true}});
      // With the task deleted there is no rest to undo, so even skipping conflicts is refused,
      // with the same text as the block. The loop goes on to the next row, since there is no task
      // to look at.
      if (!c.title_after) {
        ASSERT_FALSE(rest);
        EXPECT_EQ(rest.error(), c.blocked);
        continue;
      }
      ASSERT_TRUE(rest) << rest.error();
    }
    json task = must_call(f, "plan_list_tasks")[0];
    EXPECT_EQ(task["title"], c.title_after);
    EXPECT_EQ(task["notes"], c.notes_after);
  }
}

TEST(Journal, ARefusedPatchOrCreationChangesNothing) {
  TestApp f;
  const int64_t id = must_call(f, "plan_create_task", R"({"title": "Pack"})"_json)["id"];
  const std::string before = rows(f);
  const int64_t entries = journal_size(f);
  // The good title comes before the bad priority, and is not kept.
  auto refused = f.call("plan_update_task", {{"id", id}, {"patch", {{"title", "Unpack"}, {"priority", "soon"}}}});
  EXPECT_EQ(refused.error(), "Unknown priority \"soon\".");
  // The creation carries a patch with an unknown status. The task must not stay behind without its
  // patch, so the whole call is refused.
  auto created = f.call("plan_create_task", R"({"title": "Book", "patch": {"status": "started"}})"_json);
  EXPECT_EQ(created.error(), "Unknown status \"started\".");
  EXPECT_EQ(rows(f), before);
  EXPECT_EQ(journal_size(f), entries);

  json made =
      must_call(f, "plan_create_task", R"({"title": "Book", "patch": {"priority": "high", "notes": "x"}})"_json);
  EXPECT_EQ(made["priority"], "high");
  // The task and its patch share a single entry, so the count grows by 1 and not by 2.
  EXPECT_EQ(journal_size(f), entries + 1);
}

// A failure half-way through any change leaves neither the change nor its entry.
TEST(Journal, AChangeAndItsEntryLandTogetherOrNotAtAll) {
  struct Case {
    const char* name;
    const char* command;
    json args;
  } cases[] = {
      {"a window command", "plan_create_task", R"({"title": "Half", "patch": {"notes": "n"}})"_json},
      {"the assistant's batch", "plan_batch",
       R"({"source": "assistant", "calls": [{"command": "plan_add_note", "args": {"body": "kept?"}},
                                             {"command": "plan_create_task", "args": {"title": "Half"}}]})"_json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp f;
    must_call(f, "plan_create_task", R"({"title": "Before"})"_json);
    // The trigger fires after the journal row is inserted, so that row has to be rolled back along
    // with the plan's own rows. A TEMP trigger exists only on the connection that made it, and so
    // works here only because the commands write through the same one. It is made after "Before"
    // is added, to let that first entry through.
    ASSERT_TRUE(f.state.with_db([](sql::Connection& db) {
      return db.execute(
          "CREATE TEMP TRIGGER fail_midway AFTER INSERT ON main.plan_journal "
          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }));
    const std::string before = rows(f);
    auto answer = f.call(c.command, c.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "database or disk is full");
    EXPECT_EQ(rows(f), before);
    // The one entry left belongs to "Before". For the batch this also means that its first call,
    // the note, was not kept.
    EXPECT_EQ(journal_size(f), 1);
  }
}

TEST(Journal, TheAssistantsBatchIsOneChangeAndARefusedCallTakesBackOnlyItself) {
  TestApp f;
  const std::string before = rows(f);
  json answers = must_call(f, "plan_batch", R"({"source": "assistant", "calls": [
      {"command": "plan_create_task", "args": {"title": "Plan the trip", "patch": {"priority": "high"}}},
      {"command": "plan_create_task", "args": {"title": "Bad", "patch": {"priority": "soon"}}},
      {"command": "plan_add_note", "args": {"body": "Ask about trains"}},
      {"command": "dayweaver_import", "args": {}}]})"_json);
  // The batch succeeds as a whole although two calls fail. Answers come in the order of the calls,
  // each with either `answer` or `error`.
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0]["answer"]["priority"], "high");
  EXPECT_EQ(answers[1]["error"], "Unknown priority \"soon\".");
  EXPECT_EQ(answers[2]["answer"][0]["body"], "Ask about trains");
  EXPECT_EQ(answers[3]["error"], "command dayweaver_import not found");
  // "Bad" was refused over its priority and left no task, while the calls around it were kept.
  EXPECT_EQ(must_call(f, "plan_list_tasks").size(), 1u);

  json history = must_call(f, "plan_history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["source"], "assistant");
  // Two of the four calls went through, and they share one entry. Its summary is the text of the
  // first, and undoing that entry takes back both the task and the note.
  EXPECT_EQ(history[0]["changes"], 2);
  EXPECT_EQ(history[0]["summary"], "Added “Plan the trip”");
  must_call(f, "plan_undo", {{"ids", {history[0]["id"]}}});
  EXPECT_EQ(rows(f), before);
  EXPECT_EQ(f.call("plan_batch", R"({"source": "window", "calls": []})"_json).error(),
            "invalid args `source` for command `plan_batch`: only the assistant makes batches");
}

TEST(Journal, OldEntriesAreFoldedAwayButTheNewestTenThousandStay) {
  TestApp f;
  constexpr int64_t kDay = 86'400;
  // A fixed time, handed to fold_journal as well, so the ages of the entries do not depend on the
  // day the test runs.
  const int64_t now = 1'900'000'000;
  ASSERT_TRUE(f.state.with_db([&](sql::Connection& db) -> Status {
    // One transaction around all the inserts, as otherwise SQLite would commit each of the 10,500
    // rows by itself.
    DW_TRY(db.execute("BEGIN"));
    auto insert = db.prepare(
        "INSERT INTO plan_journal (at, source, summary, changes, changeset) VALUES (?1, 'window', 's', 0, x'')");
    // Rows 0 to 699 are 100 days old and the rest one day. The newest 10,000 are rows 500 to
    // 10,499, so rows 0 to 499 are folded away, while 500 to 699 stay in spite of their age.
    for (int64_t i = 0; i < plan::kKeptJournalEntries + 500; ++i) {
      // SQLite refuses to bind a statement that has been run and not reset.
      insert->reset();
      // The first 700 are older than the kept days.
      insert->bind(1, i < 700 ? now - 100 * kDay : now - kDay);
      DW_TRY(insert->run());
    }
    DW_TRY(db.execute("COMMIT"));
    return plan::fold_journal(db, now);
  }));
  // Of the 700 old ones, only those outside the newest 10,000 go.
  EXPECT_EQ(journal_size(f), plan::kKeptJournalEntries);
}

}  // namespace
}  // namespace dayweaver::app
