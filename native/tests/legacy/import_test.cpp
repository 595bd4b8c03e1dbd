/*
 * Runs imports of the older organizer's JSON data file into temporary plan databases and compares
 * the resulting rows, summaries, error texts and database bytes with exact expectations. Most data
 * travels one path: `Workspace` writes the JSON to disk, `import_database` reads it, and `cell` or
 * `rows` query the tables. Imported rows are found by `external_id`, which is "dayweaver:"
 * followed by the item's id; tasks and events both land in the `tasks` table and so share one id
 * space. The current time is always passed in as a parameter, and tests whose values depend on
 * local time fix the zone before they import.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "legacy/legacy.h"
#include "legacy/run.h"
#include "plan/journal.h"
#include "plan/plan.h"
#include "support/text.h"
#include "testkit/testkit.h"

namespace dayweaver::legacy {
namespace {

namespace fs = std::filesystem;
using testing::cell;
using testing::fixtures;
using testing::read_bytes;
using testing::rows;
using testing::write_bytes;
using testkit::kSomeNow;  // 2026-03-10 12:00:00 UTC, a Tuesday

// A workspace folder of the older organizer holding a copy of `data` as its data file.
struct Workspace {
  // The members depend on their order: `folder` is built from `dir` and `data_file` from `folder`,
  // and C++ initializes members in declaration order. Moving `dir` below the others would make
  // them read an object that isn't constructed yet.
  testkit::TempDir dir;
  fs::path folder = dir.path() / "Dayweaver Workspace";
  fs::path data_file = folder / "metadata" / "workspace-db.json";
  // Runs after all three paths are set; `write_bytes` also creates the `metadata` folder that the
  // data file sits in.
  explicit Workspace(std::string_view data) { write_bytes(data_file, data); }
  // Builds the absolute path that a relative path in the data file should turn into, so
  // "files/budget.xlsx" is expected below `folder`. A path that is already absolute, like
  // /srv/shared/q1-plan.pdf, is expected unchanged and is written out literally in the test.
  std::string at(std::string_view relative) const { return (folder / relative).string(); }
};

// Reads the fixture afresh on each call, so it also serves as the untouched original when a test
// checks that an import left its own copy alone.
std::string fixture_text() { return read_bytes(fixtures() / "workspace-db.json"); }

// What depends on the local zone: due times at 17:00 local and the events' start texts.
struct ZoneCase {
  // Zone name handed to `ScopedTz`. The remaining fields are text, even the epoch seconds, because
  // `cell` returns every column as text.
  const char* zone;
  const char* budget_due;    // 2026-03-12 17:00 local
  const char* invoices_due;  // 2026-03-04 17:00 local
  const char* filing_due;    // 2026-03-31 17:00 local
  // The instant behind this text is 1773410400 in every zone. Just the wording in the notes moves
  // with local time, while the event's `due_at` stays the same.
  const char* review_start;  // 2026-03-13T14:00:00Z as local text
  const char* tax_start;     // 2026-03-20T17:00:00Z as local text
};
// 17:00 local comes an hour earlier in Berlin than in UTC, so 1773334800 becomes 1773331200. New
// York needs both of its offsets: 4 March is five hours later than UTC (1772643600 + 18000 =
// 1772661600), 12 March four hours (1773334800 + 14400 = 1773349200). An importer applying one
// fixed offset to all dates would fail that row.
const ZoneCase kZoneCases[] = {
    {"UTC", "1773334800", "1772643600", "1774976400", "Fri 13 Mar, 2:00 PM", "Fri 20 Mar, 5:00 PM"},
    // Berlin is still on winter time for all three dates.
    {"Europe/Berlin", "1773331200", "1772640000", "1774969200", "Fri 13 Mar, 3:00 PM", "Fri 20 Mar, 6:00 PM"},
    // New York moved to summer time on 8 March: the 4th is EST, the 12th and 31st EDT.
    {"America/New_York", "1773349200", "1772661600", "1774990800", "Fri 13 Mar, 10:00 AM", "Fri 20 Mar, 1:00 PM"},
};

// One expected column value of one imported row. A `value` of "null" stands for SQL NULL and
// "none" for a missing row, as `cell` reports them, so "none" is how a test states that an item
// must not have been imported.
struct Expect {
  const char* table;
  const char* external_id;
  const char* column;
  // Owns its text, unlike the other fields, because some expectations are put together at run time
  // from the import time, the zone or the workspace path.
  std::string value;
};

TEST(Import, FixtureBringsOverEveryKeyAndFallbackInEachZone) {
  // Each zone gets its own database and workspace. With a shared plan the second zone would find
  // all external ids present already and skip every item.
  for (const ZoneCase& zone : kZoneCases) {
    SCOPED_TRACE(zone.zone);
    // Has to be in force before the import, since that is when due dates become 17:00 local and
    // event starts become local text.
    testkit::ScopedTz tz(zone.zone);
    testkit::TestDb plan;
    Workspace ws(fixture_text());
    auto summary = import_database(plan.db, ws.data_file, kSomeNow);
    ASSERT_TRUE(summary) << summary.error();
    // The four sections hold 36 elements: 9 tasks, 10 events, 9 notes and 8 routines. 7 + 8 + 7 +
    // 6 = 28 of them come in, which leaves 8 skipped, two in each section. Attached files have
    // their own count.
    EXPECT_EQ(to_json(*summary).dump(), R"({"tasks":7,"events":8,"notes":7,"routines":6,"files":5,"skipped":8})");

    // Expected wherever an item has no usable time of its own, for example as `created_at` of
    // t-newsletter.
    const std::string now = std::to_string(kSomeNow);
    // Event buckets follow the distance from `kSomeNow` (1773144000). e-call starts 21.5 hours
    // ahead and is "today", e-dentist at 44 hours and e-review at 74 hours are "this_week", e-tax
    // ten days ahead is "next_week", and e-offsite seven weeks ahead is "backlog". `reminded_at`
    // stays null for e-review and e-call, whose reminders still lie ahead, while e-standup and
    // e-sent carry the import time.
    const Expect expects[] = {
        // Every key of a task, with the "else" keys present but not read.
        {"tasks", "dayweaver:t-budget", "title", "Quarterly budget review"},
        {"tasks", "dayweaver:t-budget", "notes",
         "Collect the numbers from every team.\n\nNext step: Email finance\n\nOwner: Maya"},
        {"tasks", "dayweaver:t-budget", "status", "in_progress"},
        {"tasks", "dayweaver:t-budget", "priority", "high"},
        {"tasks", "dayweaver:t-budget", "bucket", "this_week"},
        {"tasks", "dayweaver:t-budget", "project", ""},
        {"tasks", "dayweaver:t-budget", "estimate_minutes", "90"},
        {"tasks", "dayweaver:t-budget", "tracked_seconds", "2700"},
        {"tasks", "dayweaver:t-budget", "timer_started_at", "1773046800"},  // the first open session
        {"tasks", "dayweaver:t-budget", "due_at", zone.budget_due},
        {"tasks", "dayweaver:t-budget", "created_at", "1769936400"},
        {"tasks", "dayweaver:t-budget", "updated_at", "1772356530"},  // fraction dropped, offset applied
        {"tasks", "dayweaver:t-budget", "completed_at", "null"},      // not done: "completedAt" unused
        {"tasks", "dayweaver:t-budget", "remind_at", "null"},
        {"tasks", "dayweaver:t-budget", "routine_id", "null"},
        // "action", "sprint", "deadline" and "estimatedMinutes" fallbacks; closed without completedAt.
        {"tasks", "dayweaver:t-invoices", "title", "Archive old invoices"},
        {"tasks", "dayweaver:t-invoices", "status", "done"},
        {"tasks", "dayweaver:t-invoices", "priority", "low"},
        {"tasks", "dayweaver:t-invoices", "bucket", "today"},
        {"tasks", "dayweaver:t-invoices", "due_at", zone.invoices_due},
        {"tasks", "dayweaver:t-invoices", "estimate_minutes", "30"},
        {"tasks", "dayweaver:t-invoices", "completed_at", "1768896000"},  // from "updatedAt"
        // Lower-case "done" is not a status of the older organizer; "bucket" is the last fallback.
        {"tasks", "dayweaver:t-newsletter", "status", "todo"},
        {"tasks", "dayweaver:t-newsletter", "priority", "normal"},
        {"tasks", "dayweaver:t-newsletter", "bucket", "next_week"},
        {"tasks", "dayweaver:t-newsletter", "notes", "Owner: Jonas"},
        {"tasks", "dayweaver:t-newsletter", "due_at", "null"},            // '2025-3-4'
        {"tasks", "dayweaver:t-newsletter", "estimate_minutes", "null"},  // null "estimateMinutes" decides
        {"tasks", "dayweaver:t-newsletter", "created_at", now},
        {"tasks", "dayweaver:t-newsletter", "updated_at", now},
        {"tasks", "dayweaver:t-vendor", "status", "waiting"},
        {"tasks", "dayweaver:t-vendor", "timer_started_at", "null"},  // open session, but not in progress
        {"tasks", "dayweaver:t-vendor", "estimate_minutes", "120"},
        {"tasks", "dayweaver:t-vendor", "notes", ""},
        {"tasks", "dayweaver:t-closed-bare", "status", "done"},
        {"tasks", "dayweaver:t-closed-bare", "completed_at", now},
        {"tasks", "dayweaver:t-filing", "title", "Untitled task"},
        {"tasks", "dayweaver:t-filing", "bucket", "backlog"},
        {"tasks", "dayweaver:t-filing", "tracked_seconds", "120"},    // 1.5 minutes round to 2
        {"tasks", "dayweaver:t-filing", "estimate_minutes", "null"},  // 0.4 rounds to 0
        {"tasks", "dayweaver:t-filing", "due_at", zone.filing_due},   // the date part of a full time
        {"tasks", "dayweaver:t-filing", "completed_at", "null"},
        {"tasks", "dayweaver:t-workshop", "priority", "normal"},        // "p1" is compared exactly
        {"tasks", "dayweaver:t-workshop", "bucket", "backlog"},         // so is "Today"
        {"tasks", "dayweaver:t-workshop", "timer_started_at", "null"},  // first open session unreadable
        // Events.
        {"tasks", "dayweaver:e-review", "title", "Design review"},
        {"tasks", "dayweaver:e-review", "notes",
         std::string("Meeting at ") + zone.review_start + "\n\nWhere: Room 4\n\nBring the slides"},
        {"tasks", "dayweaver:e-review", "due_at", "1773410400"},
        {"tasks", "dayweaver:e-review", "remind_at", std::to_string(1773410400 - 4500)},
        {"tasks", "dayweaver:e-review", "reminded_at", "null"},
        {"tasks", "dayweaver:e-review", "bucket", "this_week"},
        {"tasks", "dayweaver:e-review", "status", "todo"},
        {"tasks", "dayweaver:e-review", "priority", "normal"},
        {"tasks", "dayweaver:e-review", "created_at", "1772355600"},
        {"tasks", "dayweaver:e-review", "updated_at", "1772442000"},
        {"tasks", "dayweaver:e-review", "completed_at", "null"},
        {"tasks", "dayweaver:e-review", "estimate_minutes", "null"},
        {"tasks", "dayweaver:e-tax", "notes", std::string("Deadline at ") + zone.tax_start},
        {"tasks", "dayweaver:e-tax", "priority", "high"},
        {"tasks", "dayweaver:e-tax", "remind_at", std::to_string(1774026000 - 86400)},
        {"tasks", "dayweaver:e-tax", "bucket", "next_week"},
        {"tasks", "dayweaver:e-tax", "created_at", now},
        {"tasks", "dayweaver:e-offsite", "remind_at", "1777536000"},  // "reminderMinutes": 0
        {"tasks", "dayweaver:e-offsite", "bucket", "backlog"},
        {"tasks", "dayweaver:e-call", "remind_at", "1773221400"},  // "soon" is no number: at the start
        {"tasks", "dayweaver:e-call", "reminded_at", "null"},
        {"tasks", "dayweaver:e-call", "bucket", "today"},
        {"tasks", "dayweaver:e-dentist", "remind_at", std::to_string(1773302400 - 31 * 60)},
        {"tasks", "dayweaver:e-dentist", "bucket", "this_week"},
        {"tasks", "dayweaver:e-standup", "status", "done"},
        {"tasks", "dayweaver:e-standup", "completed_at", "1773050400"},
        {"tasks", "dayweaver:e-standup", "bucket", "today"},
        {"tasks", "dayweaver:e-standup", "reminded_at", now},
        {"tasks", "dayweaver:e-sent", "reminded_at", now},
        {"tasks", "dayweaver:e-sent", "bucket", "next_week"},
        {"tasks", "dayweaver:e-vague", "title", "none"},
        // The later of the two events without an id is imported first; the other is skipped.
        {"tasks", "dayweaver:", "title", "Second without id"},
        {"tasks", "dayweaver:", "bucket", "backlog"},
        // Quick notes.
        {"quick_notes", "dayweaver:n-call", "body", "Voice note: Call\n" + ws.at("audio/a.m4a")},
        {"quick_notes", "dayweaver:n-call", "created_at", "1772359200"},
        {"quick_notes", "dayweaver:n-memo", "body", "Voice note\n" + ws.at("audio/b.m4a")},
        {"quick_notes", "dayweaver:n-voice-lost", "body", "Voice note\n" + ws.folder.string()},
        {"quick_notes", "dayweaver:n-idea", "body", "Idea\nTry X"},
        {"quick_notes", "dayweaver:n-idea", "done_at", "null"},
        {"quick_notes", "dayweaver:n-stamps", "body", "Buy stamps"},
        {"quick_notes", "dayweaver:n-stamps", "done_at", "1772618400"},
        {"quick_notes", "dayweaver:n-converted", "done_at", "1772704800"},  // its creation time
        {"quick_notes", "dayweaver:n-open", "done_at", "null"},
        {"quick_notes", "dayweaver:n-open", "created_at", now},
        {"quick_notes", "dayweaver:n-empty", "body", "none"},
        // Routines.
        {"routines", "dayweaver:r-review", "title", "Weekly review"},
        {"routines", "dayweaver:r-review", "days", "5,1,1"},
        {"routines", "dayweaver:r-review", "remind_minute", "960"},
        {"routines", "dayweaver:r-review", "active", "0"},
        {"routines", "dayweaver:r-review", "estimate_minutes", "45"},
        {"routines", "dayweaver:r-review", "created_at", "1767600000"},
        {"routines", "dayweaver:r-review", "priority", "normal"},
        {"routines", "dayweaver:r-review", "last_run_on", "null"},
        {"routines", "dayweaver:r-plants", "title", "Water plants"},
        {"routines", "dayweaver:r-plants", "days", "1"},
        {"routines", "dayweaver:r-plants", "remind_minute", "540"},
        {"routines", "dayweaver:r-plants", "created_at", now},
        {"routines", "dayweaver:r-inbox", "days", "1,2,3,4,5"},
        {"routines", "dayweaver:r-inbox", "remind_minute", "660"},
        {"routines", "dayweaver:r-inbox", "estimate_minutes", "null"},
        {"routines", "dayweaver:r-stretch", "title", "Routine"},
        {"routines", "dayweaver:r-stretch", "days", "0,1,2,3,4,5,6"},  // "Weekly" is not "weekly"
        {"routines", "dayweaver:r-stretch", "remind_minute", "540"},
        {"routines", "dayweaver:r-stretch", "active", "1"},
        {"routines", "dayweaver:r-walk", "remind_minute", "840"},
        {"routines", "dayweaver:r-walk", "estimate_minutes", "20"},
        {"routines", "dayweaver:r-journal", "remind_minute", "540"},  // " late " is not trimmed
        {"routines", "dayweaver:r-rent", "title", "none"},
    };
    // Column and table names can't be bound as SQL parameters, so they are spliced into the query
    // from the constants above; the id is bound as ?1. The checks are EXPECT, so one wrong value
    // doesn't hide the others, and the streamed id and column tell which one it was.
    for (const Expect& e : expects) {
      EXPECT_EQ(cell(plan.db, std::string("SELECT ") + e.column + " FROM " + e.table + " WHERE external_id = ?1",
                     e.external_id),
                e.value)
          << e.external_id << " " << e.column;
    }

    // Ordering by `c.id` checks the order of insertion as well as the content. The time 1769936400
    // on two of the comments is the same as the task's own `created_at`, whereas the other two
    // carry separate times.
    EXPECT_EQ(rows(plan.db,
                   "SELECT c.body, c.created_at FROM task_comments c JOIN tasks t ON t.id = c.task_id "
                   "WHERE t.external_id = ?1 ORDER BY c.id",
                   "dayweaver:t-budget"),
              "Started the draft | 1770021000\n"
              "Asked Jonas for the travel costs | 1769936400\n"
              "Logged 25 min: Outline | 1770220800\n"
              "Logged 2 min | 1769936400\n");
    // t-workshop has a logged-time comment here and a time entry below, so one task can receive
    // both kinds of record.
    EXPECT_EQ(rows(plan.db,
                   "SELECT c.body, c.created_at FROM task_comments c JOIN tasks t ON t.id = c.task_id "
                   "WHERE t.external_id = ?1 ORDER BY c.id",
                   "dayweaver:t-workshop"),
              "Logged 60 min | 1772521200\n");
    // The entries span 5400 and 3600 seconds, that is 90 and 60 minutes. t-workshop comes before
    // t-budget because tasks are imported from the last element of the file to the first.
    EXPECT_EQ(rows(plan.db,
                   "SELECT t.external_id, e.started_at, e.ended_at FROM time_entries e JOIN tasks t "
                   "ON t.id = e.task_id ORDER BY e.id"),
              "dayweaver:t-workshop | 1772629200 | 1772634600\n"
              "dayweaver:t-budget | 1772438400 | 1772442000\n");
    // NOLINTBEGIN(performance-inefficient-string-concatenation): an expected text, built once
    EXPECT_EQ(rows(plan.db,
                   "SELECT t.external_id, f.path, f.name, f.added_at FROM task_files f JOIN tasks t "
                   "ON t.id = f.task_id ORDER BY f.id"),
              "dayweaver:t-newsletter | " + ws.at("drafts/newsletter.md") + " | newsletter.md | " + now + "\n" +
                  "dayweaver:t-budget | " + ws.at("files/budget.xlsx") + " | budget.xlsx | 1769940000\n" +
                  "dayweaver:t-budget | /srv/shared/q1-plan.pdf | q1-plan.pdf | 1769936400\n" +
                  "dayweaver:t-budget | " + ws.at("files/q1 summary.pdf") + " | q1 summary.pdf | 1770282000\n" +
                  "dayweaver:t-invoices | " + ws.at("archive/2025/invoices.zip") + " | invoices.zip | " + now + "\n");
    // NOLINTEND(performance-inefficient-string-concatenation)
    // Tasks, then events, each from the last element of the file to the first.
    EXPECT_EQ(rows(plan.db, "SELECT external_id, sort_order FROM tasks ORDER BY sort_order"),
              "dayweaver:t-workshop | 1.0\ndayweaver:t-filing | 2.0\ndayweaver:t-closed-bare | 3.0\n"
              "dayweaver:t-vendor | 4.0\ndayweaver:t-newsletter | 5.0\ndayweaver:t-invoices | 6.0\n"
              "dayweaver:t-budget | 7.0\ndayweaver: | 8.0\ndayweaver:e-sent | 9.0\ndayweaver:e-standup | 10.0\n"
              "dayweaver:e-dentist | 11.0\ndayweaver:e-call | 12.0\ndayweaver:e-offsite | 13.0\n"
              "dayweaver:e-tax | 14.0\ndayweaver:e-review | 15.0\n");
    // One entry covers the whole run and belongs to no single task, hence the null `task_id`. Its
    // counts repeat the summary's, without files and skipped items.
    EXPECT_EQ(rows(plan.db, "SELECT task_id, summary FROM plan_activity"),
              "null | Brought in 7 tasks, 8 events, 7 notes and 6 routines from Dayweaver\n");
    // The stored time is the one passed in, not the system clock's.
    EXPECT_EQ(imported_at(plan.db), kSomeNow);
  }
}

TEST(Import, SortOrderContinuesAfterThePlansHighestTask) {
  testkit::TestDb plan;
  // The fractional 41.5 shows that numbering goes on from the highest existing value plus one:
  // 42.5, 43.5, 44.5. Counting rows or rounding would give other numbers.
  ASSERT_TRUE(
      plan.db.execute("INSERT INTO tasks (title, sort_order, created_at, updated_at) VALUES ('Mine', 41.5, 1, 1)"));
  // The tasks carry nothing but ids, so all get the title "Untitled task" and `external_id` is
  // what tells them apart. C, last in the file, gets the lowest new number.
  Workspace ws(R"({"tasks": [{"id": "A"}, {"id": "B"}, {"id": "C"}]})");
  ASSERT_TRUE(import_database(plan.db, ws.data_file, kSomeNow));
  EXPECT_EQ(rows(plan.db, "SELECT title, sort_order, external_id FROM tasks ORDER BY sort_order"),
            "Mine | 41.5 | null\nUntitled task | 42.5 | dayweaver:C\nUntitled task | 43.5 | dayweaver:B\n"
            "Untitled task | 44.5 | dayweaver:A\n");
}

TEST(Import, SecondRunSkipsEverythingButStillStampsTheTime) {
  testkit::TestDb plan;
  Workspace ws(fixture_text());
  ASSERT_TRUE(import_database(plan.db, ws.data_file, kSomeNow));
  // Seven counts, one per line. UNION ALL matters here: a plain UNION would merge tables with
  // equal counts and could hide a change.
  const std::string before = rows(plan.db,
                                  "SELECT count(*) FROM tasks UNION ALL SELECT count(*) FROM task_files "
                                  "UNION ALL SELECT count(*) FROM task_comments UNION ALL SELECT count(*) "
                                  "FROM quick_notes UNION ALL SELECT count(*) FROM routines UNION ALL "
                                  "SELECT count(*) FROM time_entries UNION ALL SELECT count(*) FROM plan_activity");

  // An hour later than the first run, so the stored time can show that the second run stamped it
  // even though it added nothing.
  auto again = import_database(plan.db, ws.data_file, kSomeNow + 3600);
  ASSERT_TRUE(again) << again.error();
  // 7 tasks + 2 without ids, 10 events, 9 notes, 8 routines: every one is skipped now.
  EXPECT_EQ(to_json(*again).dump(), R"({"tasks":0,"events":0,"notes":0,"routines":0,"files":0,"skipped":36})");
  EXPECT_EQ(rows(plan.db,
                 "SELECT count(*) FROM tasks UNION ALL SELECT count(*) FROM task_files UNION ALL "
                 "SELECT count(*) FROM task_comments UNION ALL SELECT count(*) FROM quick_notes UNION ALL "
                 "SELECT count(*) FROM routines UNION ALL SELECT count(*) FROM time_entries UNION ALL "
                 "SELECT count(*) FROM plan_activity"),
            before);  // no activity entry either
  // The time of the last import moves forward even when every item was skipped.
  EXPECT_EQ(imported_at(plan.db), kSomeNow + 3600);
}

TEST(Import, ChangedItemsAreNotUpdatedAndNewOnesComeIn) {
  testkit::TestDb plan;
  // The first run stores task "a" with its old title, which the second run must find by external
  // id and leave alone.
  Workspace ws(R"({"tasks": [{"id": "a", "title": "Old title"}]})");
  ASSERT_TRUE(import_database(plan.db, ws.data_file, kSomeNow));
  // Overwrites the same data file. "b" is new, "a" now has another title, and the file element
  // links to "a", which this run skips because it is already in the plan.
  write_bytes(ws.data_file, R"({"tasks": [{"id": "b", "title": "New"}, {"id": "a", "title": "Changed title"}],
                               "files": [{"linkedTaskId": "a", "workspacePath": "late.txt"}]})");
  auto summary = import_database(plan.db, ws.data_file, kSomeNow);
  ASSERT_TRUE(summary) << summary.error();
  // A file element may link to a task of an earlier run.
  EXPECT_EQ(to_json(*summary).dump(), R"({"tasks":1,"events":0,"notes":0,"routines":0,"files":1,"skipped":1})");
  // "a" keeps "Old title" and "b" follows it, as ids rise in order of insertion.
  EXPECT_EQ(rows(plan.db, "SELECT title FROM tasks ORDER BY id"), "Old title\nNew\n");
  // The first run left an activity entry of its own, so just the newest is read. The wording
  // doesn't adapt to the number: one task still reads "1 tasks".
  EXPECT_EQ(rows(plan.db, "SELECT summary FROM plan_activity ORDER BY id DESC LIMIT 1"),
            "Brought in 1 tasks, 0 events, 0 notes and 0 routines from Dayweaver\n");
}

TEST(Import, LeavesTheOlderWorkspaceUntouched) {
  testkit::TestDb plan;
  Workspace ws(fixture_text());
  // Dated 400 days back so that a write during the test, which would set the time to about now,
  // can't be mistaken for the old value.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(ws.data_file, old_time);
  // With the write bits gone, an ordinary user's attempt to open the file for writing fails. The
  // import therefore has to manage with read access.
  fs::permissions(ws.data_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Directory iteration has no specified order, so the names are sorted before they are compared.
  // The list holds names alone; content and modification time are checked separately below.
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(ws.folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto files_before = listing();

  // Run twice because the second import takes the other path, where every item is already present,
  // and that one must leave the folder alone too.
  ASSERT_TRUE(import_database(plan.db, ws.data_file, kSomeNow));
  ASSERT_TRUE(import_database(plan.db, ws.data_file, kSomeNow));

  EXPECT_EQ(read_bytes(ws.data_file), fixture_text());
  EXPECT_EQ(fs::last_write_time(ws.data_file), old_time);
  // Catches side files left next to the data, such as a lock, backup or temporary file.
  EXPECT_EQ(listing(), files_before);
}

// Every committed page of the database, after moving the write-ahead log into the main file.
std::string database_image(testkit::TestDb& plan) {
  // Without the checkpoint, committed rows could still sit in the separate log file, and reading
  // the main file alone would miss a change.
  EXPECT_TRUE(plan.db.execute("PRAGMA wal_checkpoint(TRUNCATE)"));
  return read_bytes(plan.path);
}

TEST(Import, AFailureMidRunLeavesThePlanByteForByteAsBefore) {
  testkit::TestDb plan;
  // An earlier import, so the plan holds imported rows and a stored time to keep.
  Workspace earlier(fixture_text());
  // Dated a day before the run that fails, so a kept import time can be told from one the failed
  // run wrote.
  ASSERT_TRUE(import_database(plan.db, earlier.data_file, kSomeNow - 86400));

  // 600 tasks are more than the trigger lets through, so the failure is certain to come in the
  // middle. Each task brings a comment, a material and a work session, which spreads the partial
  // work over several tables.
  std::string data = R"({"tasks": [)";
  for (int i = 0; i < 600; ++i) {
    if (i > 0) data += ",";
    data += R"({"id": "bulk-)" + std::to_string(i) + R"(", "comments": [{"text": "c"}], "materials": [{"path": "f)" +
            std::to_string(i) +
            R"("}], "workSessions": [{"start": "2026-03-01T09:00:00Z", "end": "2026-03-01T10:00:00Z"}]})";
  }
  // The note shares the run with the failing tasks and is expected to arrive with the retry.
  data += R"(], "dumps": [{"id": "late-note", "text": "never"}]})";
  Workspace big(data);
  // The plan already holds 15 tasks, so the 500th insert into tasks is the run's 485th.
  ASSERT_TRUE(plan.db.execute(
      "CREATE TEMP TRIGGER fail_midway BEFORE INSERT ON main.tasks WHEN (SELECT count(*) FROM main.tasks) >= 499 "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
  // Taken after the trigger is created. A TEMP trigger lives in the connection's temporary schema
  // and not in the main file, so it can't cause a difference between the two images.
  const std::string before = database_image(plan);

  auto result = import_database(plan.db, big.data_file, kSomeNow);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "database or disk is full");
  // RAISE(ABORT) undoes just the failing INSERT and keeps the transaction open. The 484 tasks
  // inserted before it, with their comments and files, vanish only if the import rolls back its
  // whole transaction.
  EXPECT_EQ(database_image(plan), before);
  EXPECT_EQ(imported_at(plan.db), kSomeNow - 86400);
  // The earlier import's 7 tasks and 8 events, which share this table.
  EXPECT_EQ(cell(plan.db, "SELECT count(*) FROM tasks"), "15");

  // The connection is usable afterwards and a later run succeeds.
  ASSERT_TRUE(plan.db.execute("DROP TRIGGER fail_midway"));
  auto retry = import_database(plan.db, big.data_file, kSomeNow);
  ASSERT_TRUE(retry) << retry.error();
  // All 600 come in, none skipped as already present, which again shows that the failed run left
  // no rows behind.
  EXPECT_EQ(retry->tasks, 600u);
  EXPECT_EQ(retry->notes, 1u);
}

// Each ugly input either imports what is usable or fails with the user's text, and a failure
// leaves nothing behind.
// An import is one change, which undo takes back whole.
TEST(Import, IsOneJournalledChangeThatUndoTakesBack) {
  testkit::TestDb plan;
  Workspace ws(fixture_text());
  // Snapshot of the plan before anything is imported; undo has to lead back to exactly this.
  const std::string before = testkit::plan_rows(plan.db);
  ASSERT_TRUE(import_database(plan.db, ws.data_file, kSomeNow));
  auto entries = plan::list_journal(plan.db, std::nullopt);
  ASSERT_TRUE(entries);
  // The import writes to many tables, yet the journal must hold a single entry, or one undo
  // couldn't take all of it back.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].source, "import");
  // Undo is given the id of the entry just read, so the list has to be fetched after the import.
  auto undone = plan::undo(plan.db, {(*entries)[0].id}, false, plan::kFromWindow);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(testkit::plan_rows(plan.db), before);
}

TEST(Import, UglyInputs) {
  // The due time checked further down, 1773334800, is 17:00 in UTC, so the zone can't be left to
  // the machine.
  testkit::ScopedTz tz("UTC");
  // One plan collects the imports of all cases, because the expectations after the loop query rows
  // from several of the files. Ids therefore have to differ between files, or a later case would
  // skip items and report another summary.
  testkit::TestDb plan;
  // Exactly one of `error` and `summary` is set in each case, and `error` decides which branch of
  // the loop runs.
  struct Case {
    const char* file;
    const char* error;    // the expected failure, or nullptr
    const char* summary;  // the expected summary otherwise
  } cases[] = {
      {"empty.json",
       "The Dayweaver data file isn't valid: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal",
       nullptr},
      {"truncated.json",
       "The Dayweaver data file isn't valid: parse error at line 42, column 16: syntax error while parsing object "
       "separator - unexpected end of input; expected ':'",
       nullptr},
      {"invalid_utf8.json", "Couldn't read the Dayweaver data: the file isn't valid UTF-8 text", nullptr},
      {"top_level_array.json", nullptr, R"({"tasks":0,"events":0,"notes":0,"routines":0,"files":0,"skipped":0})"},
      {"wrong_section_types.json", nullptr, R"({"tasks":0,"events":0,"notes":0,"routines":0,"files":0,"skipped":0})"},
      {"settings_not_an_object.json", nullptr,
       R"({"tasks":1,"events":1,"notes":1,"routines":0,"files":0,"skipped":6})"},
      {"times_without_offsets.json", nullptr, R"({"tasks":1,"events":0,"notes":1,"routines":0,"files":0,"skipped":2})"},
      {"numbers_as_strings.json", nullptr, R"({"tasks":4,"events":0,"notes":0,"routines":2,"files":0,"skipped":0})"},
      {"duplicate_ids.json", nullptr, R"({"tasks":1,"events":1,"notes":1,"routines":1,"files":0,"skipped":5})"},
      {"long_titles.json", nullptr, R"({"tasks":1,"events":1,"notes":0,"routines":0,"files":0,"skipped":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Workspace ws(read_bytes(fixtures() / "ugly" / c.file));
    // Counted anew for each case, since earlier cases have already added rows to the shared plan.
    const std::string before = rows(plan.db, "SELECT count(*) FROM tasks UNION ALL SELECT count(*) FROM plan_meta");
    auto result = import_database(plan.db, ws.data_file, kSomeNow);
    if (c.error) {
      // ASSERT leaves the whole test function, so a case that unexpectedly succeeds also ends the
      // cases after it; the trace names the file concerned.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(rows(plan.db, "SELECT count(*) FROM tasks UNION ALL SELECT count(*) FROM plan_meta"), before);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(to_json(*result).dump(), c.summary);
    }
  }

  const std::string now = std::to_string(kSomeNow);
  // Tracked time is stored in seconds but given in minutes: t-comma's 6000 is 100 minutes. The
  // upper limit is 100 years of 365.25 days, 36525 * 1440 = 52596000 minutes, and 60 times that is
  // 3155760000 seconds, which no longer fits a signed 32-bit integer.
  const Expect expects[] = {
      // Times without an offset are no times: the defaults apply.
      {"tasks", "dayweaver:t-local", "created_at", now},
      {"tasks", "dayweaver:t-local", "completed_at", now},
      {"tasks", "dayweaver:t-local", "due_at", "1773334800"},  // a due date needs only its date: 17:00 UTC
      {"quick_notes", "dayweaver:n-local", "created_at", now},
      {"tasks", "dayweaver:e-local", "title", "none"},
      // Strings with blanks are no numbers; plain decimal strings are.
      {"tasks", "dayweaver:t-blank", "estimate_minutes", "null"},
      {"tasks", "dayweaver:t-blank", "tracked_seconds", "0"},
      {"tasks", "dayweaver:t-plain", "estimate_minutes", "45"},
      {"tasks", "dayweaver:t-plain", "tracked_seconds", "60"},
      {"tasks", "dayweaver:t-comma", "estimate_minutes", "null"},
      {"tasks", "dayweaver:t-comma", "tracked_seconds", "6000"},
      // Held at a century of minutes: sums of tracked time stay far inside 64 bits.
      {"tasks", "dayweaver:t-huge", "estimate_minutes", "52596000"},
      {"tasks", "dayweaver:t-huge", "tracked_seconds", "3155760000"},
      {"routines", "dayweaver:r-str", "estimate_minutes", "null"},
      {"routines", "dayweaver:r-neg", "estimate_minutes", "null"},
      // Duplicates: tasks and notes go from last to first, routines from first to last, and an
      // event whose id is a task's is that task.
      {"tasks", "dayweaver:t-dup", "title", "Second in the file"},
      {"tasks", "dayweaver:e-dup", "title", "Event two"},
      {"quick_notes", "dayweaver:n-dup", "body", "Note two"},
      {"routines", "dayweaver:r-dup", "title", "Routine one"},
  };
  for (const Expect& e : expects) {
    EXPECT_EQ(cell(plan.db, std::string("SELECT ") + e.column + " FROM " + e.table + " WHERE external_id = ?1",
                   e.external_id),
              e.value)
        << e.external_id << " " << e.column;
  }
  EXPECT_EQ(rows(plan.db, "SELECT body FROM task_comments c JOIN tasks t ON t.id = c.task_id WHERE t.external_id = ?1",
                 "dayweaver:t-comma"),
            "Logged 3 min: rounded up\n");

  // A long title keeps its first 300 characters (not bytes) on a task, and on an event as many
  // as the plan keeps.
  const std::string title = cell(plan.db, "SELECT title FROM tasks WHERE external_id = ?1", "dayweaver:t-long");
  // Characters and bytes differ as soon as the title holds non-ASCII text. The UTF-8 check that
  // follows makes sure the cut didn't fall inside a multi-byte character.
  EXPECT_EQ(text::count_chars(title), 300u);
  EXPECT_TRUE(text::is_valid_utf8(title));
  EXPECT_EQ(text::count_chars(cell(plan.db, "SELECT title FROM tasks WHERE external_id = ?1", "dayweaver:e-long")),
            plan::kMaxTitleChars);
}

// The file's text is read section by section, one element at a time; whatever the layout of the
// text, that must import exactly what the parsed file does.
TEST(Import, TextReadElementByElementImportsWhatTheParsedFileDoes) {
  // Each text targets something a section-by-section reader could get wrong: repeated keys, a key
  // written with an escape, brackets and quotes inside strings, a "routines" key one level too
  // deep, elements that aren't objects, and a top-level array. For a repeated key the parser keeps
  // the last value, so the reader has to do so too.
  const std::string texts[] = {
      fixture_text(),
      "\xEF\xBB\xBF" + fixture_text(),                                                  // a byte order mark
      R"({"tasks": [{"id": "first"}], "tasks": [{"id": "second"}, {"id": "third"}]})",  // the last key counts
      R"({"t\u0061sks": [{"id": "escaped key"}], "dumps" : [ {"id":"n","text":"a ] } \" ["} ,{"id":"m","text":"[{"}]})",
      R"({"settings": {"routines": [{"id": "r1"}], "routines": "none"}, "events": [[], {"startsAt": "2026-03-11T09:00:00Z"}]})",
      R"({"settings": {"theme": {"routines": [{"id": "nested"}]}}, "files": [1, "x", null, {"linkedTaskId": "a"}]})",
      "\n\t[ {\"tasks\": [{\"id\": \"in an array\"}]} ]\r\n",
      R"({"tasks":[{"id":"a","workSessions":[{"start":"2026-03-01T09:00:00Z","end":"2026-03-01T10:00:00Z"}]},-1.5e3,true,"s"]})",
  };
  for (const std::string& text : texts) {
    // Shortened to 80 characters because the first two texts are the whole fixture.
    SCOPED_TRACE(text.substr(0, 80));
    // Two databases, so that neither import finds the other's rows and skips them.
    testkit::TestDb by_text, by_value;
    // The path is used to work out the workspace folder: two levels above the data file gives
    // "/w", the folder passed directly to `import_into` below. If they differed, relative file
    // paths would be stored differently.
    auto from_text = import_text(by_text.db, text, "/w/metadata/workspace-db.json", kSomeNow);
    ASSERT_TRUE(from_text) << from_text.error();
    auto from_value = detail::import_into(by_value.db, json::parse(text), "/w", kSomeNow);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(to_json(*from_text).dump(), to_json(*from_value).dump());
    const std::string everything =
        "SELECT external_id || ' ' || title || ' ' || notes FROM tasks UNION ALL SELECT body FROM quick_notes "
        "UNION ALL SELECT external_id FROM routines UNION ALL SELECT path FROM task_files";
    // Equal summaries could still hide different content, so titles, notes, ids and file paths are
    // compared as well. The query has no ORDER BY; both databases are filled by the same sequence
    // of inserts when the two readers agree.
    EXPECT_EQ(rows(by_text.db, everything), rows(by_value.db, everything));
  }
}

TEST(Import, UnreadableFilesFailWithTheSystemsWords) {
  testkit::TestDb plan;
  testkit::TempDir dir;
  // The temporary folder exists but its `metadata` subfolder was never created, so opening the
  // file fails.
  auto missing = import_database(plan.db, dir.path() / "metadata" / "workspace-db.json", kSomeNow);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Couldn't read the Dayweaver data: No such file or directory");
  // Passes a folder where a file is expected. The failure must be reported as such and not pass
  // for an empty file, which would give a parse error instead.
  auto folder = import_database(plan.db, dir.path(), kSomeNow);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Couldn't read the Dayweaver data: Is a directory");
  // Neither failure may record an import time; the plan still counts as never imported.
  EXPECT_EQ(imported_at(plan.db), std::nullopt);
}

}  // namespace
}  // namespace dayweaver::legacy
