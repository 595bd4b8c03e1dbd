#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using clock::FakeClock;
using testkit::kSomeNow;
using testkit::TestDb;

TEST(Timers, ToggleStartsAndStopsIntoTrackedTimeAndEntries) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Timed", std::nullopt, std::nullopt);
  auto running = toggle_timer(t.db, task.id);
  EXPECT_EQ(running->timer_started_at, kSomeNow);
  EXPECT_EQ(running->tracked_seconds, 0);
  EXPECT_EQ(running->status, "todo");  // the status is not touched

  clock.advance(125);
  auto stopped = toggle_timer(t.db, task.id);
  EXPECT_FALSE(stopped->timer_started_at);
  EXPECT_EQ(stopped->tracked_seconds, 125);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries WHERE task_id = 1 AND ended_at - started_at = 125"), 1);

  // Twice within one second: nothing tracked, no entry.
  ASSERT_TRUE(toggle_timer(t.db, task.id));
  auto again = toggle_timer(t.db, task.id);
  EXPECT_EQ(again->tracked_seconds, 125);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 1);  // only "Added"
  EXPECT_EQ(toggle_timer(t.db, 77).error(), "Query returned no rows");
}

TEST(Timers, TimersAreIndependentAndAClockThatWentBackAddsNothing) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto a = *create_task(t.db, "A", std::nullopt, std::nullopt);
  auto b = *create_task(t.db, "B", std::nullopt, std::nullopt);
  ASSERT_TRUE(toggle_timer(t.db, a.id));
  ASSERT_TRUE(toggle_timer(t.db, b.id));
  EXPECT_TRUE(load_task(t.db, a.id)->timer_started_at);

  clock.set(kSomeNow - 50);
  auto stopped = toggle_timer(t.db, a.id);
  EXPECT_EQ(stopped->tracked_seconds, 0);
  EXPECT_FALSE(stopped->timer_started_at);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), 0);
}

// Done means the work stopped: whatever status the task had, its running timer stops and the
// run is recorded, and moving it back out of done (an undo) starts nothing.
TEST(Timers, ATaskThatBecomesDoneStopsItsTimerWhateverItsStatus) {
  for (const char* status : {"todo", "waiting", "in_progress"}) {
    SCOPED_TRACE(status);
    TestDb t;
    FakeClock clock(kSomeNow);
    auto task = *create_task(t.db, "Write", std::nullopt, std::nullopt);
    ASSERT_TRUE(update_task(t.db, task.id, TaskPatch{.status = status}));
    if (!load_task(t.db, task.id)->timer_started_at) {
      ASSERT_TRUE(toggle_timer(t.db, task.id));
    }
    clock.advance(300);
    auto done = update_task(t.db, task.id, TaskPatch{.status = "done"});
    ASSERT_TRUE(done) << done.error();
    EXPECT_FALSE(done->timer_started_at);
    EXPECT_EQ(done->tracked_seconds, 300);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries WHERE started_at = 1773144000 AND ended_at = 1773144300"), 1);

    clock.advance(60);
    auto undone = update_task(t.db, task.id, TaskPatch{.status = status});
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->tracked_seconds, 300);
    // Back in progress is a new run from now (entering in progress starts the timer); the old
    // run is never revived.
    if (std::string_view(status) == "in_progress") {
      EXPECT_EQ(undone->timer_started_at, kSomeNow + 360);
    } else {
      EXPECT_FALSE(undone->timer_started_at);
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), 1);
  }
}

// A plan written before done stopped timers may hold done tasks whose clocks still run: each
// run ends when its task was completed. A run started after the completion (a timer started on
// the done task itself) ends now, as a stop would end it.
TEST(Timers, RunningTimersOfDoneTasksAreStoppedAtTheirCompletion) {
  TestDb t;
  FakeClock clock(kSomeNow);
  for (const char* title : {"Runaway", "Started after done", "Open", "Done long ago"}) {
    ASSERT_TRUE(create_task(t.db, title, std::nullopt, std::nullopt));
  }
  ASSERT_TRUE(
      t.db.execute("UPDATE tasks SET status = 'done', completed_at = 1773144000 - 3600, "
                   "timer_started_at = 1773144000 - 5400 WHERE id = 1;"
                   "UPDATE tasks SET status = 'done', completed_at = 1773144000 - 3600, "
                   "timer_started_at = 1773144000 - 600 WHERE id = 2;"
                   "UPDATE tasks SET timer_started_at = 1773144000 - 5400 WHERE id = 3;"
                   "UPDATE tasks SET status = 'done', completed_at = 1773144000 - 9000, tracked_seconds = 42 "
                   "WHERE id = 4;"));
  auto stopped = stop_timers_of_done_tasks(t.db, kSomeNow);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, 2);
  EXPECT_EQ(load_task(t.db, 1)->tracked_seconds, 1800);
  EXPECT_EQ(load_task(t.db, 2)->tracked_seconds, 600);
  EXPECT_EQ(load_task(t.db, 3)->timer_started_at, kSomeNow - 5400);  // an open task's timer runs on
  EXPECT_EQ(load_task(t.db, 4)->tracked_seconds, 42);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks WHERE status = 'done' AND timer_started_at IS NOT NULL"), 0);
  EXPECT_EQ(t.count("SELECT group_concat(task_id || ':' || (started_at - 1773144000) || '..' || "
                    "(ended_at - 1773144000), ' ') = '1:-5400..-3600 2:-600..0' FROM time_entries"),
            1);
  EXPECT_EQ(*stop_timers_of_done_tasks(t.db, kSomeNow), 0);  // once repaired, nothing more to do
}

TEST(Timers, AStopSumsUpToTheLargestNumberInsteadOfOverflowing) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Long", std::nullopt, std::nullopt);
  auto stored = t.db.prepare("UPDATE tasks SET tracked_seconds = 9223372036854775800, timer_started_at = ?1");
  ASSERT_TRUE(stored);
  stored->bind(1, kSomeNow - 100);
  ASSERT_TRUE(stored->run());
  auto stopped = toggle_timer(t.db, task.id);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->tracked_seconds, INT64_MAX);
  EXPECT_TRUE(list_tasks(t.db, 0, Details::files_and_comments));
}

// Four processes stop the same running timer at the same moment, round after round: each run
// is counted once, however the stops interleave.
enum class Stop { with_the_task_each_read, toggle, move_to_done };

// The child's side: waits for the round, stops, reports. Exits 0 when every step succeeded.
[[noreturn]] void stopping_process(const std::string& path, int64_t id, Stop how, int rounds, int go, int ready) {
  auto db = open_connection(path);
  if (!db) _exit(2);
  char byte = 0;
  for (int round = 0; round < rounds; ++round) {
    if (read(go, &byte, 1) != 1) _exit(3);
    std::optional<Task> read_before;
    if (how == Stop::with_the_task_each_read) {
      auto task = load_task(*db, id);
      if (!task) _exit(4);
      read_before = std::move(*task);
    }
    if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1) _exit(3);
    bool ok = true;
    switch (how) {
      case Stop::with_the_task_each_read: ok = stop_timer(*db, *read_before, kSomeNow).has_value(); break;
      case Stop::toggle: ok = toggle_timer(*db, id).has_value(); break;
      case Stop::move_to_done: ok = update_task(*db, id, TaskPatch{.status = "done"}).has_value(); break;
    }
    if (!ok || write(ready, &byte, 1) != 1) _exit(5);
  }
  _exit(0);
}

TEST(Timers, ARunStoppedByFourProcessesAtOnceIsCountedOnce) {
  constexpr int kProcesses = 4;
  struct Case {
    const char* name;
    Stop how;
    int rounds;
  };
  const Case cases[] = {
      {"stop with the task each read", Stop::with_the_task_each_read, 3},
      {"toggle", Stop::toggle, 20},
      {"move to done", Stop::move_to_done, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDb t;
    FakeClock clock(kSomeNow);  // the children inherit it
    const int64_t id = create_task(t.db, "Shared", std::nullopt, std::nullopt)->id;
    // One pipe per child to release it, one shared pipe on which each child reports back.
    int go[kProcesses][2], ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (auto& child : go) {
      ASSERT_EQ(pipe(child), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) stopping_process(t.path, id, c.how, c.rounds, child[0], ready[1]);
      children.push_back(pid);
      close(child[0]);
    }
    close(ready[1]);  // only the children hold this end now: their exit ends the reads
    auto release_all = [&] {
      const char byte = 0;
      for (auto& child : go) ASSERT_EQ(write(child[1], &byte, 1), 1);
      char answers[kProcesses];
      for (int got = 0; got < kProcesses;) {
        ssize_t n = read(ready[0], answers, kProcesses - got);
        ASSERT_GT(n, 0);
        got += static_cast<int>(n);
      }
    };
    for (int round = 0; round < c.rounds; ++round) {
      auto running = t.db.prepare(
          "UPDATE tasks SET status = 'in_progress', completed_at = NULL, timer_started_at = ?1 WHERE id = ?2");
      ASSERT_TRUE(running);
      running->bind(1, kSomeNow - 600).bind(2, id);
      ASSERT_TRUE(running->run());
      release_all();  // every child has read the task, when it reads it first
      release_all();  // every child has stopped
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    for (auto& child : go) close(child[1]);
    close(ready[0]);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM time_entries"), c.rounds);
    EXPECT_EQ(load_task(t.db, id)->tracked_seconds, 600 * c.rounds);
  }
}

}  // namespace
}  // namespace dayweaver::plan
