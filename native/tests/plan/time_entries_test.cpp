/*
 * Exercises adding, changing, splitting, moving and removing the time entries of a plan's tasks,
 * against a test database and a clock fixed at noon UTC. A small seeded plan supplies the task and
 * entry ids that the tables use as plain numbers. One table covers edits that go through and one
 * covers refusals, while a random run checks the rules behind both: a task's stored total equals
 * the sum of its entries, and its entries do not overlap. The last test brings an entry in through
 * the timer instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "support/local_time.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using clock::FakeClock;
using testkit::kSomeNow;
using testkit::ScopedTz;
using testkit::TestDb;

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
// 2026-03-10 in UTC; the clock stands at 12:00.
constexpr int64_t kMidnight = kSomeNow - 12 * kHour;
// at(9, 20) is kMidnight + 9 * 3600 + 20 * 60, which is 33600 seconds into the day. Anything past
// at(12) is in the future for the fixed clock.
constexpr int64_t at(int hour, int minute = 0) { return kMidnight + hour * kHour + minute * kMinute; }

// "Write" (1) with 09:00-10:00 (entry 1) and 10:00-10:30 (entry 2), "Other" (2) with 09:30-09:45
// (entry 3), and "Idle" (3) with nothing.
struct Plan {
  // Refusal texts print local times such as 09:00, so the zone is pinned. Members are built in
  // declaration order, so zone and clock are in place before the constructor body adds entries.
  ScopedTz zone{"UTC"};
  TestDb t;
  FakeClock clock{kSomeNow};
  Plan() {
    // Creation order gives the ids 1, 2 and 3 that the cases hard-code, so a new title belongs at
    // the end. These checks are EXPECT because the fatal ASSERT macros cannot be used in a
    // constructor; after a failure here the test still runs on.
    for (const char* title : {"Write", "Other", "Idle"})
      EXPECT_TRUE(create_task(t.db, title, std::nullopt, std::nullopt));
    EXPECT_TRUE(add_time(t.db, 1, at(9), at(10)));
    EXPECT_TRUE(add_time(t.db, 1, at(10), at(10, 30)));  // touching the first is no overlap
    EXPECT_TRUE(add_time(t.db, 2, at(9, 30), at(9, 45)));
  }
  std::vector<std::pair<int64_t, int64_t>> spans(int64_t task) {
    std::vector<std::pair<int64_t, int64_t>> out;
    // The result needs a name of its own: looping straight over task_time(...)->entries could,
    // before C++23, walk a vector whose temporary owner is already destroyed.
    const auto time = task_time(t.db, task);
    for (const TimeEntry& e : time->entries) out.emplace_back(e.started_at, e.ended_at);
    return out;
  }
  // Asks for a single line, the newest. front() needs at least one, which creating the tasks has
  // already logged.
  std::string last_activity() { return list_activity(t.db, 1)->front().summary; }
  // Reads the total stored on the task rather than adding up entries, so comparing it with the
  // entries is a real check.
  int64_t tracked(int64_t task) { return load_task(t.db, task)->tracked_seconds; }
};

// Split cuts entry 1 at 09:20, turning 60 minutes into 20 and 40 with the total unchanged. Move
// takes the 30 minutes of entry 2 away from task 1, so Other rises from 15 to 45; in the remaining
// cases Other stays at 15.
TEST(TimeEntries, EachEditKeepsTrackedTimeTheSumAndSaysWhatChanged) {
  using Spans = std::vector<std::pair<int64_t, int64_t>>;
  struct Case {
    const char* name;
    std::function<Result<TaskTime>(Connection&)> edit;
    Spans write;  // task 1's entries after, newest first
    int64_t other_tracked;
    std::string activity;
  } cases[] = {
      {"add",
       [](Connection& db) { return add_time(db, 1, at(11), at(11, 45)); },
       {{at(11), at(11, 45)}, {at(10), at(10, 30)}, {at(9), at(10)}},
       15 * kMinute,
       "Added 45m to \u201cWrite\u201d"},
      {"shorten",
       [](Connection& db) { return change_time(db, 1, 1, at(9, 5), at(10)); },
       {{at(10), at(10, 30)}, {at(9, 5), at(10)}},
       15 * kMinute,
       "Changed time on \u201cWrite\u201d: 1h \u2192 55m"},
      {"shift",
       [](Connection& db) { return change_time(db, 1, 2, at(10, 30), at(11)); },
       {{at(10, 30), at(11)}, {at(9), at(10)}},
       15 * kMinute,
       "Changed when 30m on \u201cWrite\u201d was tracked"},
      {"split",
       [](Connection& db) { return split_time(db, 1, 1, at(9, 20)); },
       {{at(10), at(10, 30)}, {at(9, 20), at(10)}, {at(9), at(9, 20)}},
       15 * kMinute,
       "Split 1h on \u201cWrite\u201d into 20m and 40m"},
      {"move",
       [](Connection& db) { return move_time(db, 1, 2, 2); },
       {{at(9), at(10)}},
       45 * kMinute,
       "Moved 30m from \u201cWrite\u201d to \u201cOther\u201d"},
      {"delete",
       [](Connection& db) { return remove_time(db, 1, 1); },
       {{at(10), at(10, 30)}},
       15 * kMinute,
       "Removed 1h from \u201cWrite\u201d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new plan for each case restarts the ids and keeps one edit from showing up in the next
    // case.
    Plan p;
    auto answered = c.edit(p.t.db);
    ASSERT_TRUE(answered) << answered.error();
    // This holds for the move as well: the answer describes the task the entry left, not the one
    // that received it.
    EXPECT_EQ(answered->task.id, 1);
    EXPECT_EQ(p.spans(1), c.write);
    int64_t sum = 0;
    // The expected total comes from the table's own spans, so a case cannot contradict itself.
    // After "add" it is 45 + 30 + 60 = 135 minutes.
    for (const auto& [start, end] : c.write) sum += end - start;
    EXPECT_EQ(answered->task.tracked_seconds, sum);
    EXPECT_EQ(p.tracked(2), c.other_tracked);
    EXPECT_EQ(p.last_activity(), c.activity);
  }
}

// The cases sit close to the limits: 12:01 is one minute past the clock, 08:30 to 09:01 overlaps
// entry 1 by one minute, and a split exactly at the start is refused because it would leave an
// empty half.
TEST(TimeEntries, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* name;
    // Entry 3 exists but belongs to task 2, so naming it under task 1 gets the same refusal as the
    // unknown entry 99.
    std::function<Result<TaskTime>(Connection&)> edit;
    std::string error;
  } cases[] = {
      {"reversed", [](Connection& db) { return add_time(db, 1, at(11), at(10, 45)); },
       "The end must be after the start."},
      {"empty", [](Connection& db) { return change_time(db, 1, 1, at(9), at(9)); }, "The end must be after the start."},
      {"future", [](Connection& db) { return add_time(db, 1, at(11, 30), at(12, 1)); }, "Time can't be in the future."},
      {"before 1970", [](Connection& db) { return add_time(db, 3, -kHour, kHour); }, "The start must be after 1970."},
      {"overlap on add", [](Connection& db) { return add_time(db, 1, at(8, 30), at(9, 1)); },
       "That overlaps time already tracked on \u201cWrite\u201d (2026-03-10 09:00\u201310:00)."},
      {"overlap on change", [](Connection& db) { return change_time(db, 1, 2, at(9, 50), at(10, 30)); },
       "That overlaps time already tracked on \u201cWrite\u201d (2026-03-10 09:00\u201310:00)."},
      {"overlap on move", [](Connection& db) { return move_time(db, 1, 1, 2); },
       "That overlaps time already tracked on \u201cOther\u201d (2026-03-10 09:30\u201309:45)."},
      {"running run", [](Connection& db) { return add_time(db, 3, at(11, 30), at(11, 50)); },
       "That overlaps the timer running on \u201cIdle\u201d: stop it first."},
      {"moved onto a running run", [](Connection& db) { return move_time(db, 2, 4, 3); },
       "That overlaps the timer running on \u201cIdle\u201d: stop it first."},
      {"split at the edge", [](Connection& db) { return split_time(db, 1, 1, at(9)); },
       "Split the time between its start and its end."},
      {"split outside", [](Connection& db) { return split_time(db, 1, 1, at(10, 15)); },
       "Split the time between its start and its end."},
      {"another task's entry", [](Connection& db) { return remove_time(db, 1, 3); },
       "That time entry no longer exists."},
      {"unknown entry", [](Connection& db) { return change_time(db, 1, 99, at(8), at(9)); },
       "That time entry no longer exists."},
      {"unknown task", [](Connection& db) { return move_time(db, 1, 1, 99); }, "Query returned no rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plan p;
    // Idle's timer runs since 11:00, and Other has 11:05-11:15 (entry 4).
    p.clock.set(at(11));
    ASSERT_TRUE(toggle_timer(p.t.db, 3));
    // The clock must be back at noon before the next add: at 11:00 an entry ending 11:15 would be
    // refused as future.
    p.clock.set(kSomeNow);
    ASSERT_TRUE(add_time(p.t.db, 2, at(11, 5), at(11, 15)));
    // Taken after the setup, so a difference later can only come from the edit that was refused.
    const std::string before = testkit::plan_rows(p.t.db);
    auto refused = c.edit(p.t.db);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_EQ(testkit::plan_rows(p.t.db), before);
  }
}

// Whatever sequence of edits, refused or not, every task's tracked seconds are the sum of its
// entries and no two entries of a task overlap.
TEST(TimeEntries, TrackedTimeStaysTheSumOverRandomEdits) {
  Plan p;
  // The fixed seed makes a failing step repeatable with the same standard library; the
  // distribution's algorithm may differ between libraries.
  std::mt19937_64 random(32);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  auto any_entry = [&](int64_t task) -> int64_t {
    auto entries = task_time(p.t.db, task)->entries;
    // The empty test comes first because an empty list would give pick an upper bound of -1 below.
    if (entries.empty() || pick(0, 9) == 0) return pick(1, 60);  // sometimes one that is not there
    return entries[static_cast<size_t>(pick(0, static_cast<int64_t>(entries.size()) - 1))].id;
  };
  int succeeded = 0;
  for (int step = 0; step < 400; ++step) {
    const int64_t task = pick(1, 3);
    // Starts fall between 00:00 and 12:00 and lengths between -5 and 90 minutes, so reversed,
    // empty and future spans turn up among the valid ones.
    const int64_t start = at(0) + pick(0, 12 * 60) * kMinute;
    const int64_t end = start + pick(-5, 90) * kMinute;
    // Only a placeholder to have a value to assign to; every branch of the switch replaces it.
    Result<TaskTime> done = fail("");
    switch (pick(0, 4)) {
      case 0: done = add_time(p.t.db, task, start, end); break;
      case 1: done = change_time(p.t.db, task, any_entry(task), start, end); break;
      case 2: done = split_time(p.t.db, task, any_entry(task), start); break;
      case 3: done = move_time(p.t.db, task, any_entry(task), pick(1, 3)); break;
      default: done = remove_time(p.t.db, task, any_entry(task)); break;
    }
    succeeded += done ? 1 : 0;
    for (int64_t id = 1; id <= 3; ++id) {
      auto entries = task_time(p.t.db, id)->entries;
      int64_t sum = 0;
      for (size_t i = 0; i < entries.size(); ++i) {
        sum += entries[i].ended_at - entries[i].started_at;
        if (i > 0) {
          // Comparing neighbours is enough: in newest-first order, each entry must end by the time
          // the one before it in the list starts.
          ASSERT_LE(entries[i].ended_at, entries[i - 1].started_at) << "step " << step;  // newest first
        }
      }
      ASSERT_EQ(p.tracked(id), sum) << "task " << id << ", step " << step;
    }
  }
  EXPECT_GT(succeeded, 50);  // the sequence did edit, not only meet refusals
}

TEST(TimeEntries, EntriesComeNewestFirstAndATimerRunAddsOne) {
  Plan p;
  p.clock.set(at(11));
  ASSERT_TRUE(toggle_timer(p.t.db, 1));
  p.clock.set(at(11, 20));
  ASSERT_TRUE(toggle_timer(p.t.db, 1));
  auto time = task_time(p.t.db, 1);
  ASSERT_TRUE(time);
  EXPECT_EQ(p.spans(1),
            (std::vector<std::pair<int64_t, int64_t>>{{at(11), at(11, 20)}, {at(10), at(10, 30)}, {at(9), at(10)}}));
  // 60 and 30 minutes from the seeded entries plus 20 from the timer run.
  EXPECT_EQ(time->task.tracked_seconds, 110 * kMinute);
  EXPECT_EQ(task_time(p.t.db, 99).error(), "Query returned no rows");
}

}  // namespace
}  // namespace dayweaver::plan
