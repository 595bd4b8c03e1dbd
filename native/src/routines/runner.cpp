// The routine runner.
//
// Threading: start() makes one worker that owns its own connection to the plan file and the
// RunnerLoop on it; nothing else touches them. The callbacks run on that thread. The only state
// shared with other threads is the worker's stop request, which also ends the sleep between
// ticks at once, so stop() returns within one tick's work.
#include "routines/routines.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace dayweaver::routines {

RunnerLoop::RunnerLoop(Connection db, OnReminder on_reminder, OnChange on_change, RunnerOptions options)
    : db_(std::move(db)),
      on_reminder_(std::move(on_reminder)),
      on_change_(std::move(on_change)),
      options_(std::move(options)) {
  seen_version_ = data_version();
}

// "PRAGMA data_version" changes only when another connection commits; a failed read counts as
// 0, so the next good read differs and is announced once.
int64_t RunnerLoop::data_version() {
  auto statement = db_.prepare("PRAGMA data_version");
  if (!statement) return 0;
  auto row = statement->step();
  if (!row || !*row) return 0;
  sql::Row values = statement->row();
  int64_t version = values.i64("data_version");
  return values.status() ? version : 0;
}

void RunnerLoop::run_passes() {
  const int64_t now = options_.now();
  const LocalDay day = options_.day_of(now);
  auto moved = plan::roll_week_over(db_, now);
  auto ran = run_routines(db_, day.date, day.midnight, now);
  auto due = take_due_reminders(db_, options_.now);
  const bool any_due = due && !due->empty();
  if (any_due) {
    for (const plan::Task& task : *due) on_reminder_(task);
  }
  if (any_due || (ran && *ran > 0) || (moved && *moved > 0)) on_change_();
}

void RunnerLoop::check_data_version() {
  const int64_t version = data_version();
  if (version == seen_version_) return;
  seen_version_ = version;
  on_change_();
}

void RunnerLoop::tick() {
  if (ticks_ % 10 == 0) run_passes();
  check_data_version();
  // Changes merged in on this connection leave its data version as it was: they are told here.
  if (options_.look && options_.look(db_)) on_change_();
  ++ticks_;  // unsigned: wraps after 2^32 ticks and the tenth-tick rhythm goes on
}

Runner::~Runner() { stop(); }

void Runner::stop() { worker_.stop(); }

bool Runner::sleep(std::chrono::milliseconds time, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, time, [] { return false; });
  return !stop.stop_requested();
}

std::optional<Connection> Runner::connect(const std::string& db_path, const RunnerOptions& options,
                                          const std::stop_token& stop) {
  std::chrono::milliseconds wait = options.first_retry;
  while (!stop.stop_requested()) {
    auto db = plan::open_connection(db_path);
    if (db) return std::move(*db);
    // The commands still work on their own connection; only reminders and change events wait.
    std::fprintf(stderr, "Dayweaver: the routine runner could not open %s: %s; trying again in %lld ms.\n",
                 db_path.c_str(), db.error().c_str(), static_cast<long long>(wait.count()));
    if (!sleep(wait, stop)) break;
    wait = std::min(wait * 2, options.longest_retry);
  }
  return std::nullopt;
}

void Runner::run(const std::string& db_path, OnReminder on_reminder, OnChange on_change, RunnerOptions options,
                 const std::stop_token& stop) {
  auto db = connect(db_path, options, stop);
  if (!db) return;  // stopped while waiting
  const auto tick = options.tick;
  RunnerLoop loop(std::move(*db), std::move(on_reminder), std::move(on_change), std::move(options));
  while (!stop.stop_requested()) {
    // This thread is a seam: a bug in a pass or a callback must not take the process down
    // through std::terminate, and the runner never leaves its loop.
    try {
      loop.tick();
    } catch (...) {
    }
    sleep(tick, stop);
  }
}

Result<std::unique_ptr<Runner>> start(const std::string& db_path, OnReminder on_reminder, OnChange on_change,
                                      RunnerOptions options) {
  std::unique_ptr<Runner> runner(new Runner());
  auto worker = Worker::start([runner = runner.get(), db_path, on_reminder = std::move(on_reminder),
                               on_change = std::move(on_change),
                               options = std::move(options)](const std::stop_token& stop) mutable {
    runner->run(db_path, std::move(on_reminder), std::move(on_change), std::move(options), stop);
  });
  if (!worker) return fail("the routine runner could not start: " + worker.error());
  runner->worker_ = std::move(*worker);
  return runner;
}

}  // namespace dayweaver::routines
