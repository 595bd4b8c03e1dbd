/*
 * Calls the tools by name with JSON arguments, below the message layer, and checks their results,
 * their error texts and what ends up in the database. call expects success and returns the parsed
 * object, while error_of returns the error text for comparison. Time comes from a FakeClock where
 * results depend on it, and ScopedTz fixes the zone where local dates matter. Many tests are
 * sequences on one database, so a later expectation relies on the tasks, clock steps and ids
 * before it. Stored instants are read back through the plan, so that a correct-looking answer over
 * a wrong row would still fail.
 */
#include <gtest/gtest.h>

#include "mcp/mcp.h"
#include "mcp/tools.h"
#include "mcp/wire.h"
#include "plan/journal.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "support/local_time.h"
#include "support/text.h"
#include "testkit/testkit.h"

namespace dayweaver::mcp {
namespace {
using namespace detail;

using clock::FakeClock;
using testkit::kSomeNow;  // 2026-03-10 12:00:00 UTC
using testkit::ScopedTz;
using testkit::TestDb;

// A tool's result read back. Its text must be an object exactly as the JSON library writes
// it: members in byte order, compact.
json call(sql::Connection& db, std::string_view name, const std::string& arguments) {
  auto result = call_tool(db, name, json::parse(arguments));
  EXPECT_TRUE(result) << name << " " << arguments << ": " << result.error();
  if (!result) return json();
  json value = json::parse(*result);
  EXPECT_TRUE(value.is_object()) << *result;
  // The library sorts members and writes them compactly, so getting identical text back proves
  // that the tool's own writer did both.
  EXPECT_EQ(value.dump(), *result);
  return value;
}

std::string error_of(sql::Connection& db, std::string_view name, const std::string& arguments) {
  auto result = call_tool(db, name, json::parse(arguments));
  // An unexpected success comes back as marked text, so the failed comparison shows what the tool
  // answered.
  return result ? "(no error: " + *result + ")" : result.error();
}

// Takes a Task directly, which lets a test use values that would be hard to bring about through
// the plan.
json task_summary(const plan::Task& task, bool detailed) {
  std::string out;
  append_task_summary(out, task, detailed);
  return json::parse(out);
}

int64_t add_task(sql::Connection& db, const std::string& title = "Task") {
  auto task = plan::create_task(db, title, std::nullopt, std::nullopt);
  EXPECT_TRUE(task) << task.error();
  return task ? task->id : 0;
}

// Instant of a local wall time in the current zone (the earlier one when it occurs twice).
int64_t local(int y, int m, int d, int hour, int minute) {
  return local_time::resolve(local_time::Date{y, m, d}, hour, minute).earliest;
}

// The title is trimmed, the bucket defaults to today and the optional values are null. There is no
// notes member, because this brief form leaves out empty notes.
TEST(Tools, CreateWithATitleOnlyGoesToTodayWithoutAnUpdate) {
  TestDb t;
  FakeClock clock(kSomeNow);
  json task = call(t.db, "create_task", R"({"title":"  Buy milk "})");
  EXPECT_EQ(task.dump(),
            R"({"bucket":"today","completed":null,"due_date":null,"estimate_minutes":null,"from_routine":false,)"
            R"("id":1,"priority":"normal","project":"","remind_at":null,"status":"todo","timer_running":false,)"
            R"("title":"Buy milk","tracked_minutes":0})");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 1);  // "Added", no status move
}

TEST(Tools, CreateAppliesTheFurtherFieldsInOneUpdate) {
  // The due date and the reminder are local wall times, so the same arguments mean different
  // instants in each zone while the texts in the answer must stay the same.
  for (const char* zone : testkit::kZones) {
    ScopedTz tz(zone);
    TestDb t;
    FakeClock clock(kSomeNow);
    json task = call(t.db, "create_task",
                     R"({"title":"Report","bucket":"this_week","project":" Work ","notes":"draft","priority":"high",)"
                     R"("estimate_minutes":45,"due_date":"2026-03-05","remind_at":"2026-03-05T09:30"})");
    EXPECT_EQ(task["bucket"], "this_week") << zone;
    EXPECT_EQ(task["project"], "Work") << zone;
    EXPECT_EQ(task["notes"], "draft") << zone;
    EXPECT_EQ(task["priority"], "high") << zone;
    EXPECT_EQ(task["estimate_minutes"], 45) << zone;
    EXPECT_EQ(task["due_date"], "2026-03-05") << zone;
    EXPECT_EQ(task["remind_at"], "2026-03-05T09:30") << zone;
    auto stored = plan::load_task(t.db, task["id"]);
    // Only a date was given; it is stored as the instant of 17:00 local time on that day.
    EXPECT_EQ(*stored->due_at, local(2026, 3, 5, 17, 0)) << zone;
    EXPECT_EQ(*stored->remind_at, local(2026, 3, 5, 9, 30)) << zone;
  }
}

// A refused field refuses the whole call: a client that tries again does not make two tasks.
TEST(Tools, CreateMakesNoTaskWhenAFieldIsRefused) {
  TestDb t;
  // The title alone would have made a valid task, so the zero count below shows that the date is
  // checked before anything is kept.
  EXPECT_EQ(error_of(t.db, "create_task", R"({"title":"Call Ann","due_date":"tomorrow"})"),
            "\"tomorrow\" isn't a YYYY-MM-DD date.");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 0);
}

// Counting 17 hours from the start of the day would go wrong on these dates. On 29 March Berlin
// skips 02:00 to 03:00, so that count ends at 18:00; on 25 October it ends at 16:00. The stored
// instant is turned back into wall time to check the hour itself.
TEST(Tools, DueDatesMeanFivePmLocalEvenWhenTheClocksChangeThatDay) {
  struct Case {
    const char* zone;
    local_time::Date date;
  } cases[] = {
      {"Europe/Berlin", {2026, 3, 29}},                                            // spring forward at 02:00
      {"Europe/Berlin", {2026, 10, 25}},                                           // fall back at 03:00
      {"America/New_York", {2026, 3, 8}}, {"Australia/Lord_Howe", {2026, 10, 4}},  // half an hour forward
      {"America/Havana", {2026, 11, 1}},                                           // midnight happens twice
      {"America/Havana", {2026, 3, 8}},  // midnight is skipped, 17:00 is there
      {"America/Santiago", {2026, 9, 6}},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    TestDb t;
    json task = call(t.db, "create_task", R"({"title":"x","due_date":")" + c.date.iso() + "\"}");
    auto stored = plan::load_task(t.db, task["id"]);
    auto wall = local_time::local_datetime(*stored->due_at);
    EXPECT_EQ(wall.date, c.date) << c.zone;
    EXPECT_EQ(wall.hour, 17) << c.zone << " " << c.date.iso();
    EXPECT_EQ(wall.minute, 0) << c.zone;
    EXPECT_EQ(task["due_date"], c.date.iso());
  }
}

// One task is changed step by step, so each expectation builds on the calls before it. Absent
// fields keep their value, and how a field is cleared depends on its kind: an empty string for the
// two dates, null for the estimate.
TEST(Tools, UpdateSetsClearsAndKeepsFields) {
  ScopedTz tz("Europe/Berlin");
  TestDb t;
  int64_t id = add_task(t.db);
  auto with = [&](const std::string& fields) {
    return call(t.db, "update_task", R"({"id":)" + std::to_string(id) + "," + fields + "}");
  };
  json set = with(R"("due_date":"2026-03-05","estimate_minutes":30,"remind_at":"2026-03-05 09:30")");
  EXPECT_EQ(set["due_date"], "2026-03-05");
  EXPECT_EQ(set["remind_at"], "2026-03-05T09:30");
  // Surrounding blanks and a seconds part of :00 are accepted after a T. The answer is cut to
  // minutes.
  EXPECT_EQ(with(R"("remind_at":" 2026-03-05T09:31:00 ")")["remind_at"], "2026-03-05T09:31");
  // Null does not clear a date: it counts as not given, so 5 March stays. Only the empty string in
  // the next call removes it.
  EXPECT_EQ(with(R"("due_date":null,"estimate_minutes":30)")["due_date"], "2026-03-05");
  json cleared = with(R"("due_date":"","estimate_minutes":null,"remind_at":"")");
  EXPECT_TRUE(cleared["due_date"].is_null());
  EXPECT_TRUE(cleared["estimate_minutes"].is_null());
  EXPECT_TRUE(cleared["remind_at"].is_null());
  // Texts go to the plan untrimmed; the plan trims titles and projects and keeps notes as given.
  json texts = with(R"("title":"  New  ","notes":"  as is ","project":" P ","status":"waiting")");
  EXPECT_EQ(texts["title"], "New");
  EXPECT_EQ(texts["notes"], "  as is ");
  EXPECT_EQ(texts["project"], "P");
  EXPECT_EQ(texts["status"], "waiting");
  // The plan and the input schema agree: an estimate is not negative; 0 is allowed.
  EXPECT_EQ(with(R"("estimate_minutes":0)")["estimate_minutes"], 0);
  // The title in this call is valid, but the negative estimate refuses the whole update. The read
  // below still finds "New", so no part of it was applied.
  EXPECT_EQ(
      error_of(t.db, "update_task", R"({"estimate_minutes":-5,"title":"Changed","id":)" + std::to_string(id) + "}"),
      "The estimate can't be negative.");
  EXPECT_EQ(call(t.db, "get_task", R"({"id":)" + std::to_string(id) + "}")["title"], "New");
}

// The ids 1 and 2 follow from adding two tasks to a new database. Both timers start at the same
// instant, and the clock is then moved by hand.
TEST(Tools, CompleteAndTimerGoThroughThePlan) {
  TestDb t;
  FakeClock clock(kSomeNow);
  add_task(t.db);
  add_task(t.db);
  EXPECT_EQ(call(t.db, "start_or_stop_timer", R"({"id":1})")["timer_running"], true);
  EXPECT_EQ(call(t.db, "start_or_stop_timer", R"({"id":2})")["timer_running"], true);
  clock.advance(119);
  // 119 seconds are one full minute and 59 seconds; tracked minutes are rounded down, not to the
  // nearest.
  EXPECT_EQ(call(t.db, "get_task", R"({"id":1})")["tracked_minutes"], 1);  // running share counts
  json stopped = call(t.db, "start_or_stop_timer", R"({"id":1})");
  EXPECT_EQ(stopped["timer_running"], false);
  EXPECT_EQ(stopped["tracked_minutes"], 1);                                 // 119 seconds
  EXPECT_EQ(call(t.db, "get_task", R"({"id":2})")["timer_running"], true);  // timers are independent

  clock.advance(61);
  json done = call(t.db, "complete_task", R"({"id":2})");
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["completed"], local_datetime_text(kSomeNow + 180));
  EXPECT_EQ(done["timer_running"], false);  // a done task's timer stops, its run recorded
  // Task 2 ran through both steps, 119 + 61 = 180 seconds, which is exactly 3 minutes.
  EXPECT_EQ(done["tracked_minutes"], 3);
  // If completing the task had left its timer running, this extra hour would show up in the
  // tracked minutes.
  clock.advance(3600);
  EXPECT_EQ(call(t.db, "get_task", R"({"id":2})")["tracked_minutes"], 3);
}

TEST(Tools, GetTaskShowsTheDetailsAndBriefFormsCutTheNotes) {
  TestDb t;
  FakeClock clock(kSomeNow);
  int64_t id = add_task(t.db);
  // Two-byte characters come first, so a limit counted in bytes would cut at a different place
  // from one counted in characters.
  std::string notes;
  for (int i = 0; i < 250; ++i) notes += "é";
  for (int i = 0; i < 250; ++i) notes += "x";
  ASSERT_TRUE(plan::update_task(t.db, id, plan::TaskPatch{.notes = notes}));
  // The path does not exist. Attaching it still works, and the details report exists as false with
  // the name taken from the end of the path.
  ASSERT_TRUE(plan::attach_file(t.db, id, "/nowhere/plan.pdf"));
  ASSERT_TRUE(plan::add_comment(t.db, id, "halfway"));

  json detailed = call(t.db, "get_task", R"({"id":1})");
  EXPECT_EQ(detailed["notes"], notes);
  EXPECT_EQ(detailed["files"].dump(), R"([{"exists":false,"name":"plan.pdf","path":"/nowhere/plan.pdf"}])");
  EXPECT_EQ(detailed["updates"].dump(), R"([{"at":")" + local_datetime_text(kSomeNow) + R"(","body":"halfway"}])");

  json brief = call(t.db, "list_tasks", "{}")["tasks"][0];
  EXPECT_EQ(brief["notes"], notes.substr(0, 250 * 2 + 30));  // 280 characters: 250 two-byte, 30 one-byte
  EXPECT_FALSE(brief.contains("files"));
  EXPECT_FALSE(brief.contains("updates"));

  // With no notes the brief form drops the member altogether, while the detailed form keeps it as
  // an empty string, so a client can tell "none" from "not shown".
  add_task(t.db, "No notes");
  EXPECT_FALSE(call(t.db, "list_tasks", "{}")["tasks"][1].contains("notes"));
  EXPECT_EQ(call(t.db, "get_task", R"({"id":2})")["notes"], "");
}

TEST(Tools, ListTasksFiltersAndReachesBackForFinishedTasks) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto make = [&](const std::string& title, const char* bucket, const char* project) {
    return plan::create_task(t.db, title, bucket, project)->id;
  };
  make("a", "today", "Home");
  make("b", "backlog", "home");
  make("c", "today", "Work");
  int64_t old = make("old", "today", "Home"), recent = make("recent", "today", "Home");
  // The clock is set back so that the two tasks are finished 8 and 6 days before the present. A
  // reach of 7 days then includes recent but not old, and 9 days includes both.
  clock.set(kSomeNow - 8 * 86400);
  ASSERT_TRUE(plan::update_task(t.db, old, plan::TaskPatch{.status = "done"}));
  clock.set(kSomeNow - 6 * 86400);
  ASSERT_TRUE(plan::update_task(t.db, recent, plan::TaskPatch{.status = "done"}));
  clock.set(kSomeNow);

  auto titles = [&](const std::string& arguments) {
    std::vector<std::string> out;
    json answer = call(t.db, "list_tasks", arguments);
    // count is the number of tasks in this answer. The page checks below go through here as well,
    // so for a page it is the size of the page and not of the filtered list.
    EXPECT_EQ(answer["count"], answer["tasks"].size());
    for (const auto& task : answer["tasks"]) out.push_back(task["title"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Finished tasks are left out unless include_done_days reaches back to them, so old and recent
  // are missing here.
  EXPECT_EQ(titles("{}"), (V{"a", "b", "c"}));
  // Projects match without regard to case, but buckets do not: "Today" in the next check finds
  // nothing and is not an error either.
  EXPECT_EQ(titles(R"({"project":"HOME"})"), (V{"a", "b"}));
  EXPECT_EQ(titles(R"({"bucket":"Today"})"), V{});
  EXPECT_EQ(titles(R"({"bucket":"today","project":"home"})"), (V{"a"}));
  EXPECT_EQ(titles(R"({"status":"done","include_done_days":7})"), (V{"recent"}));
  EXPECT_EQ(titles(R"({"status":"done","include_done_days":9})"), (V{"old", "recent"}));
  // Day counts below 1 (and null) count as 0; huge ones reach back to the beginning. Other types
  // are refused (see the tool errors).
  for (const char* days : {"0", "-3", "null"}) {
    EXPECT_EQ(titles(std::string(R"({"status":"done","include_done_days":)") + days + "}"), V{}) << days;
  }
  // The largest int64_t as a number of days would overflow if it were simply multiplied into
  // seconds.
  EXPECT_EQ(titles(R"({"status":"done","include_done_days":9223372036854775807})"), (V{"old", "recent"}));
  // A null filter is no filter.
  EXPECT_EQ(titles(R"({"bucket":null,"status":null,"project":null})"), (V{"a", "b", "c"}));
  EXPECT_EQ(call(t.db, "list_tasks", "{}")["today"], local_date_text(kSomeNow));

  // Pages of the filtered list: a page says how many follow it; the whole list says nothing.
  struct Page {
    const char* arguments;
    V titles;
    int more;
  } pages[] = {
      {R"({"limit":2})", {"a", "b"}, 1},
      {R"({"limit":2,"offset":2})", {"c"}, 0},
      {R"({"offset":1})", {"b", "c"}, 0},
      {R"({"offset":9,"limit":1})", {}, 0},
      {R"({"project":"home","limit":1})", {"a"}, 1},
  };
  for (const auto& page : pages) {
    EXPECT_EQ(titles(page.arguments), page.titles) << page.arguments;
    EXPECT_EQ(call(t.db, "list_tasks", page.arguments)["more"], page.more) << page.arguments;
  }
  // Without a limit or an offset the member is absent, not 0.
  EXPECT_FALSE(call(t.db, "list_tasks", "{}").contains("more"));
}

// Blanks and the line break are trimmed from both ends before the note is stored, as the list read
// back shows. Unlike new tasks, notes leave the activity log empty.
TEST(Tools, NotesAreAddedTrimmedWithoutAnActivityEntry) {
  TestDb t;
  FakeClock clock(kSomeNow);
  EXPECT_EQ(call(t.db, "add_note", R"({"body":"  milk \n"})").dump(), R"({"added":"milk"})");
  EXPECT_EQ(call(t.db, "list_notes", "{}").dump(),
            R"({"notes":[{"body":"milk","created":")" + local_datetime_text(kSomeNow) + R"(","id":1}]})");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 0);
}

TEST(Tools, AnUpdateIsAddedAsACommentAndShowsTheWholeTask) {
  TestDb t;
  add_task(t.db);
  // The answer is the detailed form, with updates and files, so a client sees its comment in place
  // without a second call.
  json task = call(t.db, "add_task_update", R"({"id":1,"body":"  half done "})");
  EXPECT_EQ(task["updates"][0]["body"], "half done");
  EXPECT_TRUE(task.contains("files"));
}

// Every refused call leaves the database exactly as it was.
TEST(Tools, WrongArgumentsGiveTheirTextsAndChangeNothing) {
  // One row needs this zone: on 29 March 2026 Berlin has no 02:30, so that reminder is well formed
  // and still refused.
  ScopedTz tz("Europe/Berlin");
  TestDb t;
  add_task(t.db, "Keep me");
  // A missing required argument and one of the wrong type give the same text, and 1.0 is not
  // accepted as an id. An integer beyond int64_t is no id either, whereas one that fits but
  // matches no task reaches the database and gives "Query returned no rows". With several bad
  // fields the first one checked is reported: the estimate before the due date, and the due date
  // before the reminder.
  struct Case {
    const char* tool;
    const char* arguments;
    std::string error;
  } cases[] = {
      {"nope", "{}", "Unknown tool nope."},
      {"List_tasks", "{}", "Unknown tool List_tasks."},
      {"get_task", "{}", "id is needed."},
      {"get_task", R"({"id":"1"})", "id is needed."},
      {"get_task", R"({"id":1.0})", "id is needed."},
      {"get_task", R"({"id":null})", "id is needed."},
      {"get_task", R"({"id":[1]})", "id is needed."},
      {"get_task", R"({"id":true})", "id is needed."},
      {"get_task", R"({"id":9223372036854775808})", "id is needed."},
      {"get_task", R"({"id":-1})", "Query returned no rows"},
      {"get_task", R"({"id":9223372036854775807})", "Query returned no rows"},
      {"get_task", "[1]", "id is needed."},
      {"create_task", "{}", "A title is needed."},
      {"create_task", R"({"title":null})", "A title is needed."},
      {"create_task", R"({"title":42})", "A title is needed."},
      {"create_task", R"({"title":"   "})", "Give the task a name."},
      {"create_task", R"({"title":"x","bucket":"someday"})", "Unknown bucket \"someday\"."},
      {"create_task", R"({"title":"x","colour":"red"})",
       "invalid args `colour` for tool `create_task`: unknown field `colour`, expected one of `bucket`, "
       "`due_date`, `estimate_minutes`, `notes`, `priority`, `project`, `remind_at`, `title`"},
      {"list_notes", R"({"all":true})",
       "invalid args `all` for tool `list_notes`: unknown field `all`, there are no fields"},
      {"create_task", R"({"title":"x","bucket":3})",
       "invalid args `bucket` for tool `create_task`: invalid type: an integer, expected a string"},
      {"list_tasks", R"({"bucket":5})",
       "invalid args `bucket` for tool `list_tasks`: invalid type: an integer, expected a string"},
      {"list_tasks", R"({"status":{}})",
       "invalid args `status` for tool `list_tasks`: invalid type: an object, expected a string"},
      {"list_tasks", R"({"limit":0})", "invalid args `limit` for tool `list_tasks`: a page holds at least 1 task"},
      {"list_tasks", R"({"offset":-1})", "invalid args `offset` for tool `list_tasks`: the first task is at offset 0"},
      {"list_tasks", R"({"include_done_days":1.5})",
       "invalid args `include_done_days` for tool `list_tasks`: invalid type: a number with a fraction or exponent, "
       "expected i64"},
      {"update_task", R"({"id":1,"notes":false})",
       "invalid args `notes` for tool `update_task`: invalid type: a boolean, expected a string"},
      {"update_task", R"({"id":1,"remind_at":7})",
       "invalid args `remind_at` for tool `update_task`: invalid type: an integer, expected a string"},
      {"update_task", R"({"id":99,"title":"x"})", "Query returned no rows"},
      {"update_task", R"({"title":"x"})", "id is needed."},
      {"update_task", R"({"id":1,"estimate_minutes":1.5})", "estimate_minutes must be a whole number."},
      {"update_task", R"({"id":1,"estimate_minutes":"30"})", "estimate_minutes must be a whole number."},
      {"update_task", R"({"id":1,"estimate_minutes":true})", "estimate_minutes must be a whole number."},
      {"update_task", R"({"id":1,"estimate_minutes":1e30})", "estimate_minutes must be a whole number."},
      {"update_task", R"({"id":1,"estimate_minutes":{}})", "estimate_minutes must be a whole number."},
      {"update_task", R"({"id":1,"due_date":"2026-02-30"})", "\"2026-02-30\" isn't a YYYY-MM-DD date."},
      {"update_task", R"({"id":1,"due_date":"2026-3-5"})", "\"2026-3-5\" isn't a YYYY-MM-DD date."},
      {"update_task", R"({"id":1,"due_date":" tomorrow "})", "\" tomorrow \" isn't a YYYY-MM-DD date."},
      {"update_task", R"({"id":1,"remind_at":" 2026-03-05 "})", "\"2026-03-05\" isn't a YYYY-MM-DDTHH:MM time."},
      {"update_task", R"({"id":1,"remind_at":"2026-03-05T24:00"})",
       "\"2026-03-05T24:00\" isn't a YYYY-MM-DDTHH:MM time."},
      {"update_task", R"({"id":1,"remind_at":"2026-03-05 09:30:00"})",
       "\"2026-03-05 09:30:00\" isn't a YYYY-MM-DDTHH:MM time."},
      {"update_task", R"({"id":1,"remind_at":"2026-03-29T02:30"})", "\"2026-03-29T02:30\" isn't a valid local time."},
      {"update_task", R"({"id":1,"estimate_minutes":"x","due_date":"bad"})",
       "estimate_minutes must be a whole number."},
      {"update_task", R"({"id":1,"due_date":"bad","remind_at":"bad"})", "\"bad\" isn't a YYYY-MM-DD date."},
      {"complete_task", R"({"id":"1"})", "id is needed."},
      {"complete_task", R"({"id":42})", "Query returned no rows"},
      {"add_task_update", R"({"id":1})", "Write the update in body."},
      {"add_task_update", R"({"id":1,"body":7})", "Write the update in body."},
      {"add_task_update", R"({"body":"x"})", "id is needed."},
      {"add_task_update", R"({"id":1,"body":" \t "})", "Write something first."},
      {"add_task_update", R"({"id":42,"body":"lost"})", "Query returned no rows"},
      {"start_or_stop_timer", R"({"id":2.5})", "id is needed."},
      {"start_or_stop_timer", R"({"id":42})", "Query returned no rows"},
      {"add_note", "{}", "Write the note in body."},
      {"add_note", R"({"body":"  \u3000 "})", "Write the note in body."},
      {"add_note", R"({"body":["milk"]})", "Write the note in body."},
  };
  // Packs four row counts into one number. Here it starts at 1001: one task, no comments, no notes
  // and one activity entry. An added row in one of these tables changes it.
  auto snapshot = [&] {
    return t.count("SELECT COUNT(*) FROM tasks") * 1000 + t.count("SELECT COUNT(*) FROM task_comments") * 100 +
           t.count("SELECT COUNT(*) FROM quick_notes") * 10 + t.count("SELECT COUNT(*) FROM plan_activity");
  };
  const int64_t before = snapshot();
  // The counts would miss a changed field in the existing task, so its full content is compared as
  // well.
  const std::string stored_before = plan::to_json(*plan::load_task(t.db, 1)).dump();
  // The rows share one database on purpose: a call that wrote something would also show up against
  // the same starting values in the rows after it.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(t.db, c.tool, c.arguments), c.error) << c.tool << " " << c.arguments;
    EXPECT_EQ(snapshot(), before) << c.tool << " " << c.arguments;
    EXPECT_EQ(plan::to_json(*plan::load_task(t.db, 1)).dump(), stored_before) << c.tool << " " << c.arguments;
  }
}

// Such arguments behave like an empty object: a tool without required fields works, and one with
// them reports the first that is missing.
TEST(Tools, ArgumentsThatAreNotAnObjectCountAsNone) {
  TestDb t;
  for (const char* arguments : {"null", "[]", "\"x\"", "3"}) {
    EXPECT_EQ(call(t.db, "list_tasks", arguments)["count"], 0) << arguments;
    EXPECT_EQ(error_of(t.db, "add_note", arguments), "Write the note in body.") << arguments;
  }
}

// Where midnight exists the start is compared with it directly. Where it is skipped, the start is
// pinned by its neighbours instead.
TEST(Tools, DayStartIsLocalMidnightOrWhereTheClocksLandAfterSkippingIt) {
  struct Case {
    const char* zone;
    const char* text;
    std::optional<std::string> error;
  } cases[] = {
      {"UTC", "2026-03-05", {}},
      {"Europe/Berlin", " 2026-03-29\t", {}},
      {"Australia/Lord_Howe", "2026-10-04", {}},
      {"America/Havana", "2026-11-01", {}},  // midnight twice: the earlier
      {"America/Havana", "2026-03-08", {}},  // midnight skipped: 01:00
      {"America/Santiago", "2026-09-06", {}},
      {"UTC", "2026-02-29", "\"2026-02-29\" isn't a YYYY-MM-DD date."},
      {"UTC", "05.03.2026", "\"05.03.2026\" isn't a YYYY-MM-DD date."},
      {"UTC", "", "\"\" isn't a YYYY-MM-DD date."},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    auto start = day_start(c.text);
    if (c.error) {
      EXPECT_EQ(start.error(), *c.error) << c.zone << " " << c.text;
      continue;
    }
    ASSERT_TRUE(start) << start.error();
    // The text is trimmed here because day_start also accepts blanks around the date, as in the
    // second row.
    auto date = *local_time::Date::parse_iso(text::trim(c.text));
    auto midnight = local_time::resolve(date, 0, 0);
    // Kind none means that the clocks jump over 00:00, so there is no midnight to compare with. If
    // it occurs twice, the earlier one begins the day.
    if (midnight.kind != local_time::Resolved::Kind::none) {
      EXPECT_EQ(*start, midnight.earliest) << c.zone;
    }
    EXPECT_EQ(local_date_text(*start), date.iso()) << c.zone;
    // The start falls on the date and the second before it does not, so it is the first instant of
    // the day, whether or not the clocks read 00:00 then.
    EXPECT_NE(local_date_text(*start - 1), date.iso()) << c.zone;
  }
}

TEST(Tools, LocalTextsFollowTheZoneAndStayEmptyOutOfRange) {
  ScopedTz tz("Australia/Lord_Howe");
  // Lord Howe is 11 hours ahead of UTC in March, so noon UTC is 23:00 on the same day.
  EXPECT_EQ(local_datetime_text(kSomeNow), "2026-03-10T23:00");
  EXPECT_EQ(local_date_text(kSomeNow), "2026-03-10");
  EXPECT_EQ(local_date_text(INT64_MAX), "");
  EXPECT_EQ(local_datetime_text(INT64_MIN), "");

  plan::Task task;
  // Values written by another program must not overflow the sums.
  task.tracked_seconds = INT64_MAX - 10;
  task.timer_started_at = INT64_MIN;
  task.due_at = INT64_MAX;
  json summary = task_summary(task, false);
  EXPECT_EQ(summary["tracked_minutes"], (INT64_MAX - 10) / 60);
  // The due date is set but cannot be written as a date, so it is empty text and not null, which
  // would mean no due date.
  EXPECT_EQ(summary["due_date"], "");
  // From this start the running share is a valid number, but adding it would pass the largest
  // int64_t. The sum stops at that limit instead of wrapping to a negative value.
  task.timer_started_at = 0;
  EXPECT_EQ(task_summary(task, false)["tracked_minutes"], INT64_MAX / 60);
}

// Days count from Sunday as 0, so 1, 3 and 5 are Mon, Wed and Fri. The reminder is a minute of the
// day: 450 is 7 hours 30, shown as 07:30.
TEST(Tools, RoutinesShowWeekdayNamesAndReminderTimes) {
  TestDb t;
  ASSERT_TRUE(routines::save_routine(
      t.db,
      routines::Routine{
          .title = "Stretch", .project = "Health", .estimate_minutes = 10, .days = {1, 3, 5}, .remind_minute = 450}));
  ASSERT_TRUE(routines::save_routine(t.db, routines::Routine{.title = "Water plants", .days = {0}, .active = false}));
  // Written straight to the table to get a day number outside the week. Listing must still work: 6
  // is Sat, and 9 becomes "?".
  ASSERT_TRUE(t.db.execute("UPDATE routines SET days = '6,9' WHERE title = 'Water plants'"));
  EXPECT_EQ(call(t.db, "list_routines", "{}").dump(),
            R"({"routines":[{"active":true,"days":["Mon","Wed","Fri"],"estimate_minutes":10,"id":1,)"
            R"("priority":"normal","project":"Health","remind_at":"07:30","title":"Stretch"},)"
            R"({"active":false,"days":["Sat","?"],"estimate_minutes":null,"id":2,"priority":"normal",)"
            R"("project":"","remind_at":null,"title":"Water plants"}]})");
}

// Three runs are laid out on the local clock: Report on 10 March from 09:00 for 30:59 minutes,
// Loose right after it for 20 minutes, and Loose again on 11 March from 23:50 until 00:10. The
// report ends with 11 March, so only 10 minutes of the last run count.
TEST(Tools, TimeReportSumsTrackedTimePerProjectAndDay) {
  ScopedTz tz("Europe/Berlin");
  TestDb t;
  const int64_t day = local(2026, 3, 10, 0, 0);
  FakeClock clock(day + 9 * 3600);
  int64_t work = plan::create_task(t.db, "Report", std::nullopt, "Work")->id;
  int64_t loose = add_task(t.db, "Loose");
  ASSERT_TRUE(plan::toggle_timer(t.db, work));
  clock.advance(30 * 60 + 59);
  ASSERT_TRUE(plan::toggle_timer(t.db, work));
  ASSERT_TRUE(plan::toggle_timer(t.db, loose));
  clock.advance(20 * 60);
  ASSERT_TRUE(plan::toggle_timer(t.db, loose));
  ASSERT_TRUE(plan::update_task(t.db, work, plan::TaskPatch{.status = "done", .estimate_minutes = 20}));
  clock.set(day + 86400 + 23 * 3600 + 50 * 60);  // 23:50 the next day, running past midnight
  ASSERT_TRUE(plan::toggle_timer(t.db, loose));
  clock.advance(20 * 60);
  ASSERT_TRUE(plan::toggle_timer(t.db, loose));

  json report = call(t.db, "time_report", R"({"from_date":"2026-03-10","to_date":" 2026-03-11 "})");
  EXPECT_EQ(report["from_date"], "2026-03-10");
  EXPECT_EQ(report["to_date"], "2026-03-11");
  // The seconds are added first and rounded down once: 1859 + 1200 + 600 = 3659 seconds, or 60
  // minutes. Project and day figures are each rounded from their own seconds.
  EXPECT_EQ(report["tracked_minutes_total"], (30 * 60 + 59 + 20 * 60 + 10 * 60) / 60);
  EXPECT_EQ(report["tracked_minutes_by_project"].dump(), R"({"No project":30,"Work":30})");
  EXPECT_EQ(report["tracked_minutes_by_day"].dump(), R"({"2026-03-10":50,"2026-03-11":10})");
  // Both tasks were added on 10 March, but only Report was finished. Loose has no estimate and is
  // still open, so the estimates further down cover one task.
  EXPECT_EQ(report["tasks_added"], 2);
  EXPECT_EQ(report["done"].size(), 1u);
  EXPECT_EQ(report["done"][0]["title"], "Report");
  EXPECT_TRUE(report["overdue"].is_array());
  // The done task's estimate against its time, in total, by project and as the furthest off.
  EXPECT_EQ(report["estimates"]["summary"], "Estimated 20m, took 30m: 55 % over");
  // Worked out from seconds: 1859 against 1200 is 54.9 % over, rounded to 55. The displayed 30 and
  // 20 minutes would give 50.
  EXPECT_EQ(report["estimates"]["percent_off"], 55);
  EXPECT_EQ(report["estimates"]["tasks"], 1);
  EXPECT_EQ(report["estimates"]["by_project"]["Work"]["tracked_minutes"], 30);
  EXPECT_EQ(report["estimates"]["furthest_off"][0]["title"], "Report");
  EXPECT_FALSE(report.contains("csv"));
  // The CSV has one line per run. Its minutes are not rounded down: the 30:59 run is 31 here but
  // 30 in the totals above, while the start and end times drop their seconds.
  json with_csv = call(t.db, "time_report", R"({"from_date":"2026-03-10","to_date":"2026-03-10","csv":true})");
  EXPECT_EQ(with_csv["csv"],
            "date,start,end,minutes,task,project,status\r\n2026-03-10,09:00,09:30,31,Report,Work,done\r\n"
            "2026-03-10,09:30,09:50,20,Loose,,todo\r\n");

  // One day covers that whole local day and nothing of the next.
  json one_day = call(t.db, "time_report", R"({"from_date":"2026-03-11","to_date":"2026-03-11"})");
  // The run that began at 23:50 counts for its 10 minutes before midnight, and nothing from the
  // day before is included.
  EXPECT_EQ(one_day["tracked_minutes_total"], 10);
  EXPECT_EQ(one_day["to_date"], "2026-03-11");
}

// An end of day taken as 24 hours after its start would fall at 23:00 on this date and leave the
// whole run out of the report.
TEST(Tools, TimeReportCoversWholeLocalDaysWhenTheClocksChange) {
  ScopedTz tz("Europe/Berlin");
  TestDb t;
  // 25 hours long: a run from 23:10 to 23:50 on 25 October is inside that day.
  FakeClock clock(local(2026, 10, 25, 23, 10));
  int64_t id = add_task(t.db);
  ASSERT_TRUE(plan::toggle_timer(t.db, id));
  clock.advance(40 * 60);
  ASSERT_TRUE(plan::toggle_timer(t.db, id));
  json report = call(t.db, "time_report", R"({"from_date":"2026-10-25","to_date":"2026-10-25"})");
  EXPECT_EQ(report["tracked_minutes_total"], 40);
  EXPECT_EQ(report["to_date"], "2026-10-25");
}

// A day whose midnight the clocks skip starts when they land and ends where the next starts.
TEST(Tools, TimeReportCoversADayWhoseMidnightIsSkipped) {
  for (const char* zone : {"America/Havana", "America/Santiago"}) {
    ScopedTz tz(zone);
    TestDb t;
    // The two zones skip midnight on different dates, so each is paired with its own.
    const local_time::Date day =
        std::string_view(zone) == "America/Havana" ? local_time::Date{2026, 3, 8} : local_time::Date{2026, 9, 6};
    FakeClock clock(local_time::local_midnight(day));  // 01:00, the day's first instant
    int64_t id = add_task(t.db);
    ASSERT_TRUE(plan::toggle_timer(t.db, id));
    clock.advance(30 * 60);
    ASSERT_TRUE(plan::toggle_timer(t.db, id));
    // The same day is both ends of the range, so the run from 01:00 to 01:30 counts in full only
    // if the day begins exactly where the clocks land.
    json report = call(t.db, "time_report", R"({"from_date":")" + day.iso() + R"(","to_date":")" + day.iso() + "\"}");
    EXPECT_EQ(report["tracked_minutes_total"], 30) << zone;
    EXPECT_EQ(report["from_date"], day.iso()) << zone;
    EXPECT_EQ(report["to_date"], day.iso()) << zone;
  }
}

// Arguments are checked in order: from_date is reported before to_date, and the two are compared
// only once both are valid dates. A date sent as a number counts as missing. Equal dates are fine
// and mean one day.
TEST(Tools, TimeReportRefusesMissingAndReversedDates) {
  ScopedTz tz("America/Havana");
  TestDb t;
  struct Case {
    const char* arguments;
    std::string error;
  } cases[] = {
      {"{}", "from_date is needed."},
      {R"({"from_date":20260301,"to_date":"2026-03-01"})", "from_date is needed."},
      {R"({"from_date":"2026-03-01"})", "to_date is needed."},
      {R"({"from_date":"2026-03-01","to_date":null})", "to_date is needed."},
      {R"({"from_date":"March","to_date":"2026-03-01"})", "\"March\" isn't a YYYY-MM-DD date."},
      {R"({"from_date":"2026-03-01","to_date":"2026-02-30"})", "\"2026-02-30\" isn't a YYYY-MM-DD date."},
      {R"({"from_date":"2026-03-01","to_date":"2026-02-28"})", "to_date must be on or after from_date."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(t.db, "time_report", c.arguments), c.error) << c.arguments;
}

// Each tool call that writes is one change journalled under the client's name, which the
// activity log shows too; reading leaves no entry, and a refused call leaves nothing at all.
TEST(Tools, WritesAreJournalledUnderTheClientsNameAndUndoneWhole) {
  TestDb t;
  const plan::Origin bot = plan::from_mcp_client("  research-bot\n");
  // The name is trimmed before use, so blanks and line breaks sent by a client do not get into the
  // journal or the activity log.
  EXPECT_EQ(bot.client, "research-bot");
  // The plan's rows are kept as text from before the first write, to be compared after the undo.
  const std::string before = testkit::plan_rows(t.db);
  ASSERT_TRUE(call_tool(t.db, "create_task", json::parse(R"({"title": "Read the paper", "priority": "high"})"), bot));
  ASSERT_TRUE(call_tool(t.db, "list_tasks", json::object(), bot));
  // A number sent as text refuses the whole call: no task without its fields for a retry to double.
  EXPECT_FALSE(call_tool(t.db, "create_task", json::parse(R"({"title": "Again", "estimate_minutes": "90"})"), bot));
  EXPECT_EQ(t.count("SELECT count(*) FROM tasks"), 1);

  auto entries = plan::list_journal(t.db, std::nullopt);
  ASSERT_TRUE(entries);
  // One entry for three calls: the creation, with its priority in the same change, counts once,
  // while the listing and the refused call add nothing.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].source, "mcp");
  EXPECT_EQ((*entries)[0].client, "research-bot");
  EXPECT_EQ((*entries)[0].summary, "Added “Read the paper” · research-bot");
  auto activity = plan::list_activity(t.db, std::nullopt);
  EXPECT_EQ((*activity)[0].summary, "Added “Read the paper” · research-bot");

  // Undoing that single entry must take back the whole creation, priority included. Had the tool
  // journalled its steps separately, some of them would remain here.
  auto undone = plan::undo(t.db, {(*entries)[0].id}, false, plan::kFromWindow);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(testkit::plan_rows(t.db), before);
}

}  // namespace
}  // namespace dayweaver::mcp
