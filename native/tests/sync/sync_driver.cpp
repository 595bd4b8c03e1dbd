// One computer's Dayweaver for the end-to-end test with real Syncthing daemons: the plan's and
// sync's own calls on a plan file, as the window and its runner make them.
//
//   sync_driver PLAN start                 a new plan with three tasks and a daily routine
//   sync_driver PLAN copy TO               a copy of the plan for a second computer
//   sync_driver PLAN join FOLDER NAME      turns syncing on through FOLDER
//   sync_driver PLAN look                  one look at the folder; prints the status record
//   sync_driver PLAN title|priority|notes ID TEXT
//   sync_driver PLAN delete ID
//   sync_driver PLAN timer ID              starts or stops the task's timer
//   sync_driver PLAN routines DATE         the daily routine pass for DATE (YYYY-MM-DD)
//   sync_driver PLAN many ID COUNT         COUNT changes of the task's notes, one change each
// Prints the error and ends with 1 when a call fails.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.h"
#include "routines/routines.h"
#include "support/clock.h"
#include "support/local_time.h"
#include "sync/sync.h"

namespace {

using namespace dayweaver;

int failed(const std::string& error) {
  std::fprintf(stderr, "sync_driver: %s\n", error.c_str());
  return 1;
}

template <class F>
Status change(sql::Connection& db, F&& write) {
  return plan::journalled(db, plan::kFromWindow, [&](sql::Connection& db) -> Status {
    auto written = write(db);
    if (!written) return fail(written.error());
    return {};
  });
}

template <class T>
Status status_of(const Result<T>& result) {
  if (!result) return fail(result.error());
  return {};
}

Status patch_task(sql::Connection& db, int64_t id, const std::string& field, const std::string& value) {
  plan::TaskPatch patch;
  if (field == "title") patch.title = value;
  if (field == "priority") patch.priority = value;
  if (field == "notes") patch.notes = value;
  return change(db, [&](sql::Connection& db) { return plan::update_task(db, id, patch); });
}

int run(const std::vector<std::string>& args) {
  if (args.size() < 2) return failed("usage: sync_driver PLAN COMMAND ...");
  auto opened = plan::open_plan(args[0], {routines::initialize, sync::initialize});
  if (!opened) return failed(opened.error());
  sql::Connection& db = *opened;
  const std::string& command = args[1];
  auto arg = [&](size_t i) { return i + 2 < args.size() ? args[i + 2] : std::string(); };
  Status done;
  if (command == "start") {
    done = change(db, [](sql::Connection& db) -> Status {
      for (const char* title : {"Write report", "Call Bob", "Plan trip"}) {
        DW_TRY(plan::create_task(db, title, "today", std::nullopt));
      }
      routines::Routine routine;
      routine.title = "Water plants";
      routine.days = {0, 1, 2, 3, 4, 5, 6};
      DW_TRY(routines::save_routine(db, routine));
      return Status{};
    });
  } else if (command == "copy") {
    auto vacuum = db.prepare("VACUUM INTO ?1");
    if (!vacuum) return failed(vacuum.error());
    vacuum->bind(1, arg(0));
    done = vacuum->run();
  } else if (command == "join") {
    done = sync::start_syncing(db, arg(0));
    if (done) done = sync::rename_computer(db, arg(1));
    if (done) done = status_of(sync::look(db, sync::now_ms()));
  } else if (command == "look") {
    auto merged = sync::look(db, sync::now_ms());
    if (!merged) return failed(merged.error());
    auto status = sync::sync_status(db);
    if (!status) return failed(status.error());
    std::printf("%s\n", status->dump().c_str());
  } else if (command == "title" || command == "priority" || command == "notes") {
    done = patch_task(db, std::stoll(arg(0)), command, arg(1));
  } else if (command == "delete") {
    done = change(db, [&](sql::Connection& db) { return plan::delete_task(db, std::stoll(arg(0))); });
  } else if (command == "timer") {
    done = change(db, [&](sql::Connection& db) { return plan::toggle_timer(db, std::stoll(arg(0))); });
  } else if (command == "routines") {
    auto date = local_time::Date::parse_iso(arg(0));
    if (!date) return failed("not a date: " + arg(0));
    done = status_of(routines::run_routines(db, *date, routines::local_day_of(now_ts()).midnight, now_ts()));
  } else if (command == "many") {
    const int64_t id = std::stoll(arg(0));
    for (int64_t i = 0; i < std::stoll(arg(1)) && done; ++i) done = patch_task(db, id, "notes", std::to_string(i));
  } else {
    return failed("unknown command " + command);
  }
  if (!done) return failed(done.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
