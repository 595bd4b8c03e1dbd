#pragma once
// Routines (recurring task templates), the daily routine pass, due reminders and the runner
// thread that drives them.
//
// Every operation takes an open plan connection and answers a value or the exact error text
// the user sees. The caller serialises use of a connection (AppState's lock for the commands;
// the runner's own thread for its connection).
//
// Overlapping passes: the runner's connection and a command's connection (or two processes)
// may run run_routines at the same time. A pass writes inside one BEGIN IMMEDIATE transaction
// and re-reads each routine (its last_run_on above all) inside it before running it, so a
// routine never puts two tasks on one day, and a failed step leaves nothing half-done.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "plan/records.h"
#include "support/clock.h"
#include "support/json.h"
#include "support/local_time.h"
#include "support/result.h"
#include "support/sqlite.h"
#include "support/worker.h"

namespace dayweaver::routines {

using sql::Connection;

// Every member has an initializer so that designated initializers may name only some.
struct Routine {
  std::optional<int64_t> id{};  // nothing for a routine not yet saved
  std::string title{};
  std::string project{};  // "" for none
  std::string priority = "normal";
  std::optional<int64_t> estimate_minutes{};
  // Weekdays, Sunday 0 .. Saturday 6. Saved sorted and without duplicates; read leniently, so
  // a row may hold values above 6, which match no day.
  std::vector<uint8_t> days{};
  std::optional<int64_t> remind_minute{};  // minute of the local day, 0..1439
  bool active = true;
  std::optional<std::string> last_run_on{};  // "YYYY-MM-DD"; written only by run_routines
};

// Reads the argument of the save command. `title` and `days` are required; missing keys take
// the defaults above, and null stands for absent only where the field is optional. Numbers must
// be JSON integers (days 0..255); unknown keys are ignored. The error names the key.
Result<Routine> routine_from_json(const json& value);
// All nine keys in a fixed order, absent values as null.
ordered_json to_json(const Routine& routine);
ordered_json to_json(const std::vector<Routine>& routines);

// Maps the current row of a "SELECT * FROM routines" statement. `days` is read leniently:
// pieces that are not a number from 0 to 255 are skipped and the stored order is kept.
Result<Routine> row_to_routine(sql::Statement& row);

// The routines table: plan::open_plan's step for this module (plan::SchemaStep).
Status initialize(Connection& db);

// Every routine, inactive ones included, by title ignoring ASCII case.
Result<std::vector<Routine>> list_routines(Connection& db);
// Inserts (no id) or updates (with id) after checking title, priority, days and reminder
// minute; answers the row as stored. An update keeps last_run_on.
Result<Routine> save_routine(Connection& db, const Routine& routine);
// Tasks made by the routine stay. An unknown id fails with "That routine no longer exists.", as
// saving one does.
Status delete_routine(Connection& db, int64_t id);

// For the import: whether a routine carries `external_id`, and inserting one as given (days in
// their order, last_run_on unset), made at `created_at` and carrying `external_id`. The title
// and project must be within the plan's caps and the priority one of the plan's.
Result<bool> routine_with_external_id(Connection& db, std::string_view external_id);
Status insert_routine(Connection& db, const Routine& routine, int64_t created_at, std::string_view external_id);

// A local calendar day and the instant the routine pass treats as its midnight.
struct LocalDay {
  local_time::Date date;
  int64_t midnight = 0;
};
// The local day of `now` in the system zone. Midnight is the earlier instant when it occurs
// twice, and `now` itself when the clocks skip it.
LocalDay local_day_of(int64_t now);
// local_day_of(now_ts()).
LocalDay local_today();

// The daily pass: every active routine due on `date`'s weekday that has not run on `date`
// puts its open task (reused, or made new) on Today and sets the day's reminder at
// `midnight` + remind_minute minutes when that is later than `now`. Answers how many routines
// ran. The first failing routine ends the pass with its error and nothing of its step stays;
// the routines before it keep their run.
Result<int64_t> run_routines(Connection& db, const local_time::Date& date, int64_t midnight, int64_t now);

// Marks every pending reminder due at the time `clock` answers once the write lock is held (not
// done, remind_at <= now, not yet reminded) as reminded and answers those tasks, as one change
// journalled from the reminders: all of them, or on a failure none.
Result<std::vector<plan::Task>> take_due_reminders(Connection& db, const std::function<int64_t()>& clock);

// ---- The runner ----

// Callbacks run on the runner's thread; they must only hand work to another thread (show a
// notification, post an event) and must be safe to call from a thread that did not make them.
using OnReminder = std::function<void(const plan::Task&)>;
using OnChange = std::function<void()>;

struct RunnerOptions {
  // Sleep between ticks. The data version is read every tick, routines and reminders are
  // handled every tenth tick.
  std::chrono::milliseconds tick{3000};
  std::function<int64_t()> now = [] { return now_ts(); };
  // The local day of an instant: the routine pass's zone.
  std::function<LocalDay(int64_t)> day_of = local_day_of;
  // When the runner's connection cannot be opened, it tries again after this long, twice as
  // long after each failure up to the longest wait.
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds longest_retry{60'000};
  // A look elsewhere every tick on the runner's connection (the sync folder's), answering
  // whether it changed the plan; none by default.
  std::function<bool(Connection&)> look{};
};

// One runner's state on its own connection, advanced one tick at a time. start() drives it on
// a thread of its own; tests and benchmarks drive it directly. Not thread-safe.
class RunnerLoop {
 public:
  // Reads the connection's data version as the last one seen.
  RunnerLoop(Connection db, OnReminder on_reminder, OnChange on_change, RunnerOptions options = {});

  // On every tenth tick (the first included) the passes, then the data-version check. Errors
  // are dropped; the next tenth tick tries again.
  void tick();
  // The weekly move of the buckets, the routine pass and the reminder pass; calls on_change
  // once when any of them changed something.
  void run_passes();
  // Calls on_change when another connection committed since the last check. The whole of an
  // idle tick.
  void check_data_version();

 private:
  int64_t data_version();

  Connection db_;
  OnReminder on_reminder_;
  OnChange on_change_;
  RunnerOptions options_;
  uint32_t ticks_ = 0;
  int64_t seen_version_ = 0;
};

// The running runner thread. Destroying the handle stops it: the thread wakes from its sleep,
// finishes the tick in progress, and is joined.
class Runner {
 public:
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  ~Runner();

  // Sets the stop flag, wakes the thread and joins it. Safe to call more than once.
  void stop();

 private:
  friend Result<std::unique_ptr<Runner>> start(const std::string&, OnReminder, OnChange, RunnerOptions);
  Runner() = default;
  void run(const std::string& db_path, OnReminder on_reminder, OnChange on_change, RunnerOptions options,
           const std::stop_token& stop);
  // Opens the runner's connection, retrying as the options say; nothing once stopped.
  std::optional<Connection> connect(const std::string& db_path, const RunnerOptions& options,
                                    const std::stop_token& stop);
  // Waits `time` or until a stop is requested; false when it was.
  static bool sleep(std::chrono::milliseconds time, const std::stop_token& stop);

  Worker worker_;
};

// Starts the runner on its own thread with its own connection to `db_path` (the schema must
// already be in place) and returns at once. If the connection cannot be opened, the runner
// says so on standard error and tries again with a growing wait, so that reminders and change
// events resume once the file can be opened. Fails when the system refuses to create the
// thread; startup treats it as fatal.
Result<std::unique_ptr<Runner>> start(const std::string& db_path, OnReminder on_reminder, OnChange on_change,
                                      RunnerOptions options = {});

}  // namespace dayweaver::routines
