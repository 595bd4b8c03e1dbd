/*
 * Checks the life of a task: creating, patching, changing status, listing and deleting, with the
 * words and text lengths that are accepted. Tests call the plan functions on a database of their
 * own and then compare the returned task, the activity log and row counts. Many of the rules
 * concern what is left behind, such as which calls log an entry, which refusals write nothing, and
 * which fields stay stored when a later one is refused. Time comes from a FakeClock that tests
 * move by hand, so timers and stamps can be compared exactly.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using clock::FakeClock;
using testkit::kSomeNow;
using testkit::TestDb;

// The plan's words are the front end's: both are held to the command contract's table. Each
// check takes its list's words exactly and refuses anything else, naming it.
TEST(Words, AreTheContractTablesAndTheChecksTakeExactlyThem) {
  // The table's path is a macro set by the build; streaming it in the next check names the file
  // when it cannot be opened.
  std::ifstream in(DAYWEAVER_CONTRACT_TABLE);
  ASSERT_TRUE(in) << DAYWEAVER_CONTRACT_TABLE;
  const json words = json::parse(in).at("words");
  struct Case {
    const char* key;
    std::span<const std::string_view> words;
    Status (*check)(std::string_view);
    const char* refused;
  } cases[] = {
      {"status", kStatuses, check, "Unknown status \"Done\"."},
      {"priority", kPriorities, check_priority, "Unknown priority \"Done\"."},
      {"bucket", kBuckets, check_bucket, "Unknown bucket \"Done\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The lists are compared as vectors, so the order of the words must match the table as well as
    // their spelling.
    EXPECT_EQ(words.at(c.key).get<std::vector<std::string>>(),
              std::vector<std::string>(c.words.begin(), c.words.end()));
    for (std::string_view word : c.words) EXPECT_TRUE(c.check(word)) << word;
    // "Done" differs from the status "done" by one capital, which shows that the checks mind case.
    EXPECT_EQ(c.check("Done").error(), c.refused);
    EXPECT_FALSE(c.check(""));
  }
}

// Returns the log oldest first: list_activity gives the newest entry first, and inserting each at
// the front turns that round. The limit of 500 is far above what a test here writes.
std::vector<std::string> summaries(Connection& db) {
  std::vector<std::string> out;
  auto entries = list_activity(db, 500);
  for (const auto& a : *entries) out.insert(out.begin(), a.summary);
  return out;
}

TEST(Tasks, CreateTrimsTheTitleAndFillsTheDefaults) {
  TestDb t;
  FakeClock clock(kSomeNow);
  // The title ends in a no-break space, so trimming has to know Unicode blanks and not just ASCII
  // ones.
  auto first = create_task(t.db, "  Write the report \u00A0", std::nullopt, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->title, "Write the report");
  EXPECT_EQ(first->bucket, "today");
  EXPECT_EQ(first->status, "todo");
  EXPECT_EQ(first->priority, "normal");
  EXPECT_EQ(first->notes, "");
  EXPECT_EQ(first->project, "");
  EXPECT_EQ(first->tracked_seconds, 0);
  EXPECT_EQ(first->sort_order, 1.0);
  EXPECT_EQ(first->created_at, kSomeNow);
  EXPECT_EQ(first->updated_at, kSomeNow);

  // Raises the highest sort_order to 41.5, so the next task should get 41.5 + 1 = 42.5. The task
  // count would give another number.
  ASSERT_TRUE(update_task(t.db, first->id, TaskPatch{.sort_order = 41.5}));
  // The accent here is a separate combining character; the title has to come back exactly so, not
  // merged into one letter.
  auto second = create_task(t.db, "Café 🌅 e\u0301", "backlog", "  Home  ");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->title, "Café 🌅 e\u0301");
  EXPECT_EQ(second->project, "Home");
  EXPECT_EQ(second->sort_order, 42.5);  // one above the highest, whatever its bucket
  EXPECT_EQ(summaries(t.db), (std::vector<std::string>{"Added “Write the report”", "Added “Café 🌅 e\u0301”"}));
}

// An ideographic space counts as blank in a title. A bucket of nullopt would take the default, but
// an empty string is a given word and is refused like any other unknown one.
TEST(Tasks, CreateRefusesBadInputAndWritesNothing) {
  TestDb t;
  struct Case {
    std::string title;
    std::optional<std::string_view> bucket;
    std::string error;
  } cases[] = {
      {"   ", std::nullopt, "Give the task a name."},   {"\u3000\n", std::nullopt, "Give the task a name."},
      {"ok", "someday", "Unknown bucket \"someday\"."}, {"ok", "", "Unknown bucket \"\"."},
      {"ok", "Today", "Unknown bucket \"Today\"."},
  };
  for (const auto& c : cases) EXPECT_EQ(create_task(t.db, c.title, c.bucket, std::nullopt).error(), c.error);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 0);
}

// Each text the store keeps has a cap, counted in characters (a path in bytes), whoever calls.
TEST(Tasks, TextsPastTheirCapAreRefusedBeforeAnythingIsWritten) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Task", std::nullopt, std::nullopt);
  // With two bytes to a character, 500 characters are 1000 bytes, so a cap that counted bytes
  // would refuse the call that should fit.
  auto chars = [](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\u00E9";  // two bytes each
    return out;
  };
  using Call = std::function<Status(Connection&)>;
  // The calls under test return different value types; this drops the value and keeps the error,
  // so that all cases share one function type.
  auto status = [](auto result) -> Status {
    if (!result) return fail(result.error());
    return {};
  };
  struct Case {
    const char* name;
    Call at_cap;
    Call past_cap;
    const char* error;
  } cases[] = {
      {"title", [&](Connection& db) { return status(create_task(db, chars(500), std::nullopt, std::nullopt)); },
       [&](Connection& db) { return status(create_task(db, chars(501), std::nullopt, std::nullopt)); },
       "The title is too long: at most 500 characters."},
      {"project", [&](Connection& db) { return status(create_task(db, "T", std::nullopt, chars(200))); },
       [&](Connection& db) { return status(create_task(db, "T", std::nullopt, chars(201))); },
       "The project is too long: at most 200 characters."},
      {"patched notes, beside a good priority",
       [&](Connection& db) { return status(update_task(db, task.id, TaskPatch{.notes = chars(100'000)})); },
       [&](Connection& db) {
         // The priority is valid and would be stored by itself. Lengths therefore have to be
         // checked before the first field is written, not as each field's turn comes.
         return status(update_task(db, task.id, TaskPatch{.notes = chars(100'001), .priority = "high"}));
       },
       "The notes are too long: at most 100000 characters."},
      {"patched title",
       [&](Connection& db) { return status(update_task(db, task.id, TaskPatch{.title = chars(500)})); },
       [&](Connection& db) { return status(update_task(db, task.id, TaskPatch{.title = chars(501)})); },
       "The title is too long: at most 500 characters."},
      {"comment", [&](Connection& db) { return status(add_comment(db, task.id, chars(20'000))); },
       [&](Connection& db) { return status(add_comment(db, task.id, chars(20'001))); },
       "The comment is too long: at most 20000 characters."},
      {"note", [&](Connection& db) { return status(add_note(db, chars(20'000))); },
       [&](Connection& db) { return status(add_note(db, chars(20'001))); },
       "The note is too long: at most 20000 characters."},
      {"path", [&](Connection& db) { return status(attach_file(db, task.id, "/" + std::string(4095, 'p'))); },
       [&](Connection& db) { return status(attach_file(db, task.id, "/" + std::string(4096, 'p'))); },
       "The path is too long: at most 4096 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call at the cap must succeed first; it shows that the same call with one more character
    // fails for its length and nothing else.
    Status fits = c.at_cap(t.db);
    EXPECT_TRUE(fits) << fits.error();
    // Counts the rows this connection has inserted, updated or deleted since it was opened. Unlike
    // a count of table rows, it also notices an UPDATE.
    const int64_t changes = sqlite3_total_changes64(t.db.handle());
    EXPECT_EQ(c.past_cap(t.db).error(), c.error);
    EXPECT_EQ(sqlite3_total_changes64(t.db.handle()), changes);
  }
}

TEST(Tasks, PatchSetsClearsAndKeepsFields) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Plan", std::nullopt, std::nullopt);
  // Title and project are trimmed, while notes keep their blanks. The nullable fields are
  // optionals within optionals: the outer one says whether the field was given, the inner one
  // holds the new value or nothing.
  auto changed = update_task(t.db, task.id,
                             TaskPatch{.title = " New ",
                                       .notes = "  keep my blanks ",
                                       .priority = "urgent",
                                       .bucket = "next_week",
                                       .project = " Work ",
                                       .estimate_minutes = std::optional<int64_t>(45),
                                       .due_at = std::optional<int64_t>(kSomeNow + 3600),
                                       .remind_at = std::optional<int64_t>(kSomeNow + 60)});
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(changed->title, "New");
  EXPECT_EQ(changed->notes, "  keep my blanks ");
  EXPECT_EQ(changed->priority, "urgent");
  EXPECT_EQ(changed->bucket, "next_week");
  EXPECT_EQ(changed->project, "Work");
  EXPECT_EQ(changed->estimate_minutes, 45);
  EXPECT_EQ(changed->due_at, kSomeNow + 3600);

  // A reminder that already fired fires again once it is moved.
  ASSERT_TRUE(t.db.execute("UPDATE tasks SET reminded_at = 1"));
  // Moves time on so that updated_at can be told apart from the time of the first patch.
  clock.advance(10);
  auto kept = update_task(t.db, task.id, TaskPatch{.remind_at = std::optional<int64_t>(kSomeNow + 120)});
  EXPECT_EQ(kept->due_at, kSomeNow + 3600);  // no key: unchanged
  EXPECT_EQ(kept->updated_at, kSomeNow + 10);
  // There is one task, so a count of 1 means that its fired mark was cleared by the new reminder
  // time.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks WHERE reminded_at IS NULL"), 1);

  // An empty inner optional is still a given value, so it clears the due date. Writing
  // std::nullopt here would leave the outer optional empty and keep the date.
  auto cleared = update_task(t.db, task.id, TaskPatch{.due_at = std::optional<int64_t>()});
  EXPECT_FALSE(cleared->due_at);
  EXPECT_EQ(cleared->estimate_minutes, 45);
  // Field changes other than the status leave no activity entry.
  EXPECT_EQ(summaries(t.db), (std::vector<std::string>{"Added “Plan”"}));
}

// Integer fields take whole-number JSON values within int64: 1e3 is refused because it parses as a
// floating-point number, and 9223372036854775808 because it is one past the largest int64.
// Negative numbers pass, unknown keys are ignored, and a patch that is not an object is refused.
TEST(Tasks, PatchFromJsonRefusesWrongTypesWholesale) {
  struct Case {
    const char* patch;
    bool ok;
  } cases[] = {
      {R"({"due_at": 1.5})", false},
      {R"({"due_at": "1"})", false},
      {R"({"due_at": true})", false},
      {R"({"due_at": 1e3})", false},
      {R"({"due_at": 9223372036854775808})", false},
      {R"({"due_at": 99999999999999999999999})", false},
      {R"({"title": 5})", false},
      {R"({"sort_order": "2"})", false},
      {R"([])", false},
      {R"({"due_at": 9223372036854775807})", true},
      {R"({"due_at": -5, "title": null, "unknown": [1]})", true},
      {R"({"sort_order": 2.25, "estimate_minutes": null})", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(task_patch_from_json(json::parse(c.patch)).has_value(), c.ok) << c.patch;
  }
  // The same null means two things: it clears a field that may be empty, such as the estimate, and
  // leaves alone one that must have a value, such as the title.
  auto patch = *task_patch_from_json(json::parse(R"({"estimate_minutes": null, "title": null})"));
  EXPECT_TRUE(patch.estimate_minutes.has_value());  // null: clear
  EXPECT_FALSE(patch.estimate_minutes->has_value());
  EXPECT_FALSE(patch.title.has_value());  // null: unchanged
}

TEST(Tasks, MovingOutOfInProgressClosesTheTimer) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Deep work", std::nullopt, std::nullopt);
  // Moving a task to in_progress starts its timer without a call to toggle_timer.
  auto started = update_task(t.db, task.id, TaskPatch{.status = "in_progress"});
  EXPECT_EQ(started->timer_started_at, kSomeNow);
  EXPECT_FALSE(started->completed_at);
  clock.advance(600);
  auto done = update_task(t.db, task.id, TaskPatch{.status = "done"});
  ASSERT_TRUE(done) << done.error();
  // The 600 seconds between the two moves are added to the task and also kept as a time entry,
  // with the start and end checked below.
  EXPECT_EQ(done->tracked_seconds, 600);
  EXPECT_FALSE(done->timer_started_at);
  EXPECT_EQ(done->completed_at, kSomeNow + 600);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries WHERE started_at = 1773144000 AND ended_at = 1773144600"), 1);

  // Leaving done clears completed_at, so a reopened task does not carry an old finish time.
  auto reopened = update_task(t.db, task.id, TaskPatch{.status = "waiting"});
  EXPECT_FALSE(reopened->completed_at);
  EXPECT_EQ(summaries(t.db), (std::vector<std::string>{"Added “Deep work”", "Moved “Deep work” to In progress",
                                                       "Moved “Deep work” to Done", "Moved “Deep work” to Waiting"}));
}

TEST(Tasks, StatusChangesAndTheirLogEntries) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Old name", std::nullopt, std::nullopt);

  clock.advance(5);
  // Setting the status it already has still updates updated_at, but logs no move: the list at the
  // end of this test has no entry for it.
  auto same = update_task(t.db, task.id, TaskPatch{.status = "todo"});
  EXPECT_EQ(same->updated_at, kSomeNow + 5);

  // The log names the task as it was before the patch, so this move is recorded under "Old name"
  // although the new title is stored by the same call.
  auto renamed = update_task(t.db, task.id, TaskPatch{.title = "New name", .status = "waiting"});
  EXPECT_EQ(renamed->title, "New name");

  // A timer running on a waiting task is not stopped by moving it elsewhere.
  ASSERT_TRUE(toggle_timer(t.db, task.id));
  auto todo = update_task(t.db, task.id, TaskPatch{.status = "todo"});
  // The timer stops by itself when a task leaves in_progress, and this one leaves waiting. The
  // toggle itself adds no log entry either.
  EXPECT_TRUE(todo->timer_started_at);

  EXPECT_EQ(summaries(t.db),
            (std::vector<std::string>{"Added “Old name”", "Moved “Old name” to Waiting", "Moved “New name” to To do"}));
}

// A patch is stored field by field, not as a whole. In the first case the title is written before
// the priority is refused, so "Stored" stays. The stamp is not reached on a refusal, so updated_at
// remains kSomeNow although 30 seconds have passed. A caller that gets an error must not assume
// that nothing changed.
TEST(Tasks, AFailingPatchKeepsEarlierFieldsAndLeavesUpdatedAt) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Plan", std::nullopt, std::nullopt);
  clock.advance(30);
  struct Case {
    TaskPatch patch;
    std::string error;
  } cases[] = {
      {TaskPatch{.title = "Stored", .priority = "highest"}, "Unknown priority \"highest\"."},
      {TaskPatch{.bucket = " today"}, "Unknown bucket \" today\"."},
      {TaskPatch{.status = "finished"}, "Unknown status \"finished\"."},
      {TaskPatch{.title = "  "}, "Give the task a name."},
  };
  // The cases run in order on one task, so the blank title in the last one also shows that a
  // refused title leaves "Stored" in place.
  for (const auto& c : cases) EXPECT_EQ(update_task(t.db, task.id, c.patch).error(), c.error);
  auto now = *load_task(t.db, task.id);
  EXPECT_EQ(now.title, "Stored");
  EXPECT_EQ(now.priority, "normal");
  EXPECT_EQ(now.updated_at, kSomeNow);
  // Even an empty patch needs an existing task.
  EXPECT_EQ(update_task(t.db, 999, TaskPatch{}).error(), "Query returned no rows");
}

// Ids follow the order of creation, 1 to 4, and the updates below rely on that. With the window
// between 13 and 15 days, task 2 stays listed and task 3 drops out; a done task without a finish
// time drops out too.
TEST(Tasks, ListKeepsOpenTasksAndRecentlyDoneOnes) {
  TestDb t;
  FakeClock clock(kSomeNow);
  const int64_t day = 86400;
  for (const char* title : {"open", "done 13 days ago", "done 15 days ago", "done without time"}) {
    ASSERT_TRUE(create_task(t.db, title, std::nullopt, std::nullopt));
  }
  ASSERT_TRUE(t.db.execute("UPDATE tasks SET status = 'done', completed_at = " + std::to_string(kSomeNow - 13 * day) +
                           " WHERE id = 2"));
  ASSERT_TRUE(t.db.execute("UPDATE tasks SET status = 'done', completed_at = " + std::to_string(kSomeNow - 15 * day) +
                           " WHERE id = 3"));
  ASSERT_TRUE(t.db.execute("UPDATE tasks SET status = 'done', completed_at = NULL WHERE id = 4"));
  // Puts task 2 ahead of task 1, whose sort_order is 1.0, so the order below shows that the list
  // is sorted by it and not by id.
  ASSERT_TRUE(t.db.execute("UPDATE tasks SET sort_order = 0.5 WHERE id = 2"));
  ASSERT_TRUE(add_comment(t.db, 1, "started"));
  // The path need not exist for a file to be attached.
  ASSERT_TRUE(attach_file(t.db, 1, "/nowhere/plan.pdf"));
  // Details::none must list the same tasks in the same order, but leaves their comments and files
  // empty even though the rows are there.
  for (Details details : {Details::files_and_comments, Details::none}) {
    auto listed = list_tasks(t.db, kSomeNow - kDoneTasksWindow, details);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].title, "done 13 days ago");
    EXPECT_EQ((*listed)[1].title, "open");
    const bool read = details == Details::files_and_comments;
    EXPECT_EQ((*listed)[1].comments.size(), read ? 1u : 0u);
    EXPECT_EQ((*listed)[1].files.size(), read ? 1u : 0u);
  }
}

TEST(Tasks, DeleteRemovesDetailsKeepsTimeAndLogs) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Gone soon", std::nullopt, std::nullopt);
  ASSERT_TRUE(add_comment(t.db, task.id, "progress"));
  ASSERT_TRUE(attach_file(t.db, task.id, "/tmp/some.pdf"));
  ASSERT_TRUE(toggle_timer(t.db, task.id));
  clock.advance(60);
  // The second toggle stops the timer, which writes the time entry that has to outlive the task.
  ASSERT_TRUE(toggle_timer(t.db, task.id));

  ASSERT_TRUE(delete_task(t.db, task.id));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM task_files"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM task_comments"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), 1);
  auto log = *list_activity(t.db, 1);
  EXPECT_EQ(log[0].summary, "Deleted “Gone soon”");
  // The entry for the deletion carries no task id, as the task it would point to is gone.
  EXPECT_FALSE(log[0].task_id);
  // The two are the creation and the attached file; the comment and the timer logged nothing.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity WHERE task_id = 1"), 2);  // earlier entries keep their id
  EXPECT_EQ(delete_task(t.db, task.id).error(), "Query returned no rows");
}

}  // namespace
}  // namespace dayweaver::plan
