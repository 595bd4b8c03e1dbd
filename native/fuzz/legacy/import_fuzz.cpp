// Any bytes as the older organizer's data file, through the parse and the whole import run,
// on an in-memory plan. Findings: a crash or sanitizer report; a failure other than the two
// texts about the file (an in-memory plan has no database failures to report); a summary that
// disagrees with the rows written; and any difference between reading the text element by
// element and importing the file parsed as a whole.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "legacy/legacy.h"
#include "legacy/run.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "support/local_time.h"

namespace {

using namespace dayweaver;

constexpr int64_t kNow = 1'773'144'000;

sql::Connection& plan_db() {
  static sql::Connection db = [] {
    auto opened = sql::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!opened || !plan::initialize(*opened) || !routines::initialize(*opened)) std::abort();
    return std::move(*opened);
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with changes of the clock, so local times take their harder paths.
  setenv("TZ", "America/New_York", 1);
  local_time::reload_zone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sql::Connection& db = plan_db();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto summary = legacy::import_text(db, text, "/w/metadata/workspace-db.json", kNow);
  auto empty_the_plan = [&] {
    if (!db.execute("DELETE FROM tasks; DELETE FROM task_files; DELETE FROM task_comments; DELETE FROM quick_notes; "
                    "DELETE FROM routines; DELETE FROM time_entries; DELETE FROM plan_activity; "
                    "DELETE FROM plan_meta")) {
      std::abort();
    }
  };
  if (summary) {
    // Every counted item is a row: the run wrote what it reported.
    auto count = [&](const char* sql) {
      auto statement = db.prepare(sql);
      if (!statement || !statement->one()) std::abort();
      return static_cast<uint64_t>(sqlite3_column_int64(statement->handle(), 0));
    };
    if (count("SELECT count(*) FROM tasks") != summary->tasks + summary->events ||
        count("SELECT count(*) FROM quick_notes") != summary->notes ||
        count("SELECT count(*) FROM routines") != summary->routines ||
        count("SELECT count(*) FROM task_files") != summary->files) {
      std::abort();
    }
    // No linked path holds a NUL, and imported durations stay where sums of them cannot
    // overflow.
    if (count("SELECT count(*) FROM task_files WHERE instr(CAST(path AS BLOB), x'00') > 0") != 0 ||
        count("SELECT count(*) FROM tasks WHERE tracked_seconds > 52596000 * 60 OR estimate_minutes > 52596000") != 0) {
      std::abort();
    }
    empty_the_plan();
    auto transaction = sql::Transaction::begin(db);
    if (!transaction) std::abort();
    auto whole = legacy::detail::import_into(db, json::parse(text), "/w", kNow);
    if (!whole || legacy::to_json(*whole) != legacy::to_json(*summary)) std::abort();
  } else if (!summary.error().starts_with("Couldn't read the Dayweaver data: ") &&
             !summary.error().starts_with("The Dayweaver data file isn't valid: ")) {
    std::abort();  // an in-memory plan has no database failures to report
  }
  // Each input starts from an empty plan (the whole-file run is rolled back by its guard).
  empty_the_plan();
  return 0;
}
