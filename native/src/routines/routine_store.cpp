// Listing, saving and deleting routines.
#include <algorithm>

#include "routines/routines.h"
#include "support/clock.h"
#include "support/text.h"

namespace dayweaver::routines {
namespace {

// An exclusive bound: minute 1439 (23:59) is the last one save_routine accepts.
constexpr int64_t kMinutesPerDay = 1440;

// The counterpart of the splitting in row_to_routine: {1, 3, 5} becomes "1,3,5", and no days
// become an empty text. It neither sorts nor filters, so the caller decides the order.
std::string days_text(const std::vector<uint8_t>& days) {
  std::string out;
  for (uint8_t day : days) {
    if (!out.empty()) out += ',';
    out += std::to_string(day);
  }
  return out;
}

// Binds what both saving statements store, as ?1 to ?7: the trimmed title and project, the
// priority, estimate, days, reminder and whether the routine is active.
sql::Statement& bind_stored_fields(sql::Statement& statement, const Routine& routine, std::string_view title,
                                   const std::string& days_column) {
  // insert_routine binds through here as well, so all three statements must keep these columns at
  // ?1 to ?7. The statement is returned so that callers can chain ?8 onwards: the id for an
  // update, the creation time for an insert.
  return statement.bind(1, title)
      .bind(2, text::trim(routine.project))
      .bind(3, routine.priority)
      .bind(4, routine.estimate_minutes)
      .bind(5, days_column)
      .bind(6, routine.remind_minute)
      .bind(7, int64_t{routine.active ? 1 : 0});
}

// Reading the row back gives callers what the table holds, including last_run_on, which saving
// does not bind.
Result<Routine> load_routine(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT * FROM routines WHERE id = ?1"));
  statement.bind(1, id);
  DW_TRY(statement.one());
  return row_to_routine(statement);
}

}  // namespace

// run_routines collects the due routines from this list, so the daily pass takes them in title
// order too. Titles that differ only in ASCII case have no set order between them.
Result<std::vector<Routine>> list_routines(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT * FROM routines ORDER BY title COLLATE NOCASE"));
  std::vector<Routine> routines;
  DW_TRY(statement.each([&](sql::Row&) -> Status {
    DW_ASSIGN_OR_RETURN(auto routine, row_to_routine(statement));
    routines.push_back(std::move(routine));
    return {};
  }));
  return routines;
}

// Every check on the routine's fields comes before the first statement, so a refused routine
// leaves the table as it was. The last_run_on passed in is ignored.
Result<Routine> save_routine(Connection& db, const Routine& routine) {
  // Trimmed before the checks, so a title of blanks counts as empty and padding does not count
  // towards the length cap.
  std::string_view title = text::trim(routine.title);
  if (title.empty()) return fail("Give the routine a name.");
  DW_TRY(plan::check_length(plan::TextField::title, title));
  DW_TRY(plan::check_length(plan::TextField::project, text::trim(routine.project)));
  DW_TRY(plan::check_priority(routine.priority));
  if (routine.estimate_minutes && *routine.estimate_minutes < 0) return fail("The estimate can't be negative.");

  std::vector<uint8_t> days;
  // Values above 6 are dropped without an error, and sorting must come before std::unique, which
  // removes only neighbouring repeats. {5, 1, 9, 1} becomes {5, 1, 1}, then {1, 1, 5}, then {1,
  // 5}; {9} ends up empty and is refused below.
  std::copy_if(routine.days.begin(), routine.days.end(), std::back_inserter(days), [](uint8_t d) { return d <= 6; });
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  if (days.empty()) return fail("Pick at least one day.");

  if (routine.remind_minute && (*routine.remind_minute < 0 || *routine.remind_minute >= kMinutesPerDay)) {
    return fail("Pick a reminder time within the day.");
  }
  const std::string days_column = days_text(days);

  int64_t id = 0;
  if (routine.id) {
    DW_ASSIGN_OR_RETURN(
        auto update,
        db.prepare("UPDATE routines SET title = ?1, project = ?2, priority = ?3, estimate_minutes = ?4, days = ?5, "
                   "remind_minute = ?6, active = ?7 WHERE id = ?8"));
    bind_stored_fields(update, routine, title, days_column).bind(8, *routine.id);
    DW_TRY(update.run());
    // An UPDATE that matches no row still succeeds, so the count is what shows that the routine is
    // gone. SQLite counts matched rows even when the values stay the same, so saving an unchanged
    // routine passes.
    if (db.changes() == 0) return fail("That routine no longer exists.");
    id = *routine.id;
  } else {
    DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO routines (title, project, priority, estimate_minutes, "
                                                "days, remind_minute, active, created_at) "
                                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
    bind_stored_fields(insert, routine, title, days_column).bind(8, now_ts());
    DW_TRY(insert.run());
    // Must be read before plan::log: an insert made there on this connection would replace the
    // rowid.
    id = db.last_insert_rowid();
    DW_TRY(plan::log(db, std::nullopt, "Added the routine \u201C" + std::string(title) + "\u201D"));
  }
  return load_routine(db, id);
}

Result<bool> routine_with_external_id(Connection& db, std::string_view external_id) {
  // EXISTS answers exactly one row, holding 0 or 1, so query.one() has a row to read even when no
  // routine matches.
  DW_ASSIGN_OR_RETURN(auto query, db.prepare("SELECT EXISTS (SELECT 1 FROM routines WHERE external_id = ?1) AS found"));
  query.bind(1, external_id);
  DW_TRY(query.one());
  sql::Row row = query.row();
  const bool found = row.i64("found") != 0;
  DW_TRY(row.status());
  return found;
}

// Unlike save_routine, this stores the title untrimmed and the days as they come, repeats and
// values above 6 included; the project is still trimmed while binding. It writes no log line and
// takes the creation time from the caller.
Status insert_routine(Connection& db, const Routine& routine, int64_t created_at, std::string_view external_id) {
  DW_TRY(plan::check_length(plan::TextField::title, routine.title));
  DW_TRY(plan::check_length(plan::TextField::project, routine.project));
  DW_TRY(plan::check_priority(routine.priority));
  DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO routines (title, project, priority, estimate_minutes, "
                                              "days, remind_minute, active, created_at, external_id) "
                                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  bind_stored_fields(insert, routine, routine.title, days_text(routine.days)).bind(8, created_at).bind(9, external_id);
  return insert.run();
}

Status delete_routine(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("DELETE FROM routines WHERE id = ?1"));
  statement.bind(1, id);
  DW_TRY(statement.run());
  // Deleting an unknown id is no error to SQLite, so the count decides. It describes the latest
  // change on the connection and must be read before another statement writes.
  if (db.changes() == 0) return fail("That routine no longer exists.");
  return {};
}

}  // namespace dayweaver::routines
