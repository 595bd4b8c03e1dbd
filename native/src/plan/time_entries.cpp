// Corrections to the time tracked on a task: its time entries added, changed, split, moved and
// removed by hand, each keeping the task's tracked seconds in step with its entries.
#include <cstdio>

#include "plan/plan.h"
#include "plan/stamped.h"
#include "support/local_time.h"
#include "support/text.h"

namespace dayweaver::plan {
namespace {

// Each correction by hand runs inside detail::stamped_write, which hands it the `now` it works
// with. It loads the task, finds the entry where one is named, writes the entry's new state, moves
// the task's tracked seconds through track by the same difference, logs a line and returns a fresh
// reading from answer. The entry write and the track call belong together, since the sum is stored
// on the task and not computed from the entries. New or altered spans and new owners go through
// check_span first; splitting and removing don't need it, as they cover no new time.
std::string in_quotes(std::string_view title) { return "\u201C" + std::string(title) + "\u201D"; }

// "2026-03-10 09:00–10:20", in local time, for naming an entry in the way.
std::string span_words(int64_t start, int64_t end) {
  // Eight bytes hold "09:00" with its terminator; the remainders keep each figure to two digits.
  auto clock = [](const local_time::DateTime& at) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", at.hour % 100, at.minute % 100);
    return std::string(text);
  };
  const auto from = local_time::local_datetime(start);
  const auto to = local_time::local_datetime(end);
  std::string words = from.date.iso() + " " + clock(from) + "\u2013";
  // The end's date is written only when it differs: a span past midnight reads "2026-03-10
  // 23:30–2026-03-11 00:15".
  if (to.date != from.date) words += to.date.iso() + " ";
  return words + clock(to);
}

// Matches on both ids, so an entry that now belongs to another task fails just like a deleted one.
// The writers below update by entry id alone and depend on this lookup having tied the entry to
// the task.
Result<TimeEntry> entry_of(Connection& db, int64_t task_id, int64_t entry_id) {
  DW_ASSIGN_OR_RETURN(auto select, db.prepare("SELECT id, task_id, started_at, ended_at FROM time_entries "
                                              "WHERE id = ?1 AND task_id = ?2"));
  select.bind(1, entry_id).bind(2, task_id);
  std::optional<TimeEntry> found;
  DW_TRY(select.each([&](sql::Row& row) {
    found = TimeEntry{.id = row.i64("id"),
                      .task_id = row.i64("task_id"),
                      .started_at = row.i64("started_at"),
                      .ended_at = row.i64("ended_at")};
  }));
  if (!found) return fail("That time entry no longer exists.");
  return *found;
}

// Latest start first; the id settles equal starts so that the order stays fixed. A task without
// entries gives an empty list, not a failure.
Result<std::vector<TimeEntry>> entries_of(Connection& db, int64_t task_id) {
  DW_ASSIGN_OR_RETURN(auto select, db.prepare("SELECT id, task_id, started_at, ended_at FROM time_entries "
                                              "WHERE task_id = ?1 ORDER BY started_at DESC, id DESC"));
  select.bind(1, task_id);
  std::vector<TimeEntry> entries;
  DW_TRY(select.each([&](sql::Row& row) {
    entries.push_back(TimeEntry{.id = row.i64("id"),
                                .task_id = row.i64("task_id"),
                                .started_at = row.i64("started_at"),
                                .ended_at = row.i64("ended_at")});
  }));
  return entries;
}

// Whether [start, end) may be time of `task` at `now`, beside its entries other than `except`.
Status check_span(Connection& db, const Task& task, int64_t start, int64_t end, int64_t now, int64_t except) {
  // Past these three checks 0 <= start < end <= now holds, so the callers' end - start is at least
  // one second and can't overflow.
  if (end <= start) return fail("The end must be after the start.");
  if (end > now) return fail("Time can't be in the future.");
  if (start < 0) return fail("The start must be after 1970.");
  // The run still going covers its start up to now, and becomes an entry when it stops.
  if (task.timer_started_at && end > *task.timer_started_at) {
    // Testing the end alone is enough, as `end` is already known to be no later than `now`. A span
    // that ends in the very second the timer started passes, because its end is excluded.
    return fail("That overlaps the timer running on " + in_quotes(task.title) + ": stop it first.");
  }
  // Two half-open spans overlap when each starts before the other ends. Both comparisons are
  // strict, so an entry of 09:00–10:00 doesn't block 10:00–11:00. Of several in the way, the
  // earliest is named.
  DW_ASSIGN_OR_RETURN(auto overlap, db.prepare("SELECT started_at, ended_at FROM time_entries WHERE task_id = ?1 AND "
                                               "id != ?2 AND started_at < ?4 AND ended_at > ?3 "
                                               "ORDER BY started_at LIMIT 1"));
  // Without `except`, an entry would clash with its own old span: shifting 09:00–10:00 to
  // 09:30–10:30 would be refused.
  overlap.bind(1, task.id).bind(2, except).bind(3, start).bind(4, end);
  std::optional<std::string> other;
  DW_TRY(overlap.each([&](sql::Row& row) { other = span_words(row.i64("started_at"), row.i64("ended_at")); }));
  if (other) return fail("That overlaps time already tracked on " + in_quotes(task.title) + " (" + *other + ").");
  return {};
}

// Moves the task's tracked seconds by what its entries gained (or lost, when negative). Time
// tracked without entries (an import's) stays; the sum never goes below nothing.
Status track(Connection& db, int64_t task_id, int64_t seconds, int64_t now) {
  // With 600 seconds tracked, a change of -900 leaves 0. The change time is written even when
  // `seconds` is 0, which split_time relies on.
  DW_ASSIGN_OR_RETURN(auto update, db.prepare("UPDATE tasks SET tracked_seconds = MAX(0, tracked_seconds + ?1), "
                                              "updated_at = ?2 WHERE id = ?3"));
  update.bind(1, seconds).bind(2, now).bind(3, task_id);
  return update.run();
}

// Checks nothing itself: the caller must have validated the span, and must call track if the
// length changes.
Status set_span(Connection& db, int64_t entry_id, int64_t start, int64_t end) {
  DW_ASSIGN_OR_RETURN(auto update, db.prepare("UPDATE time_entries SET started_at = ?1, ended_at = ?2 WHERE id = ?3"));
  update.bind(1, start).bind(2, end).bind(3, entry_id);
  return update.run();
}

// Reads the task again, because the copy a caller loaded earlier still has the tracked seconds
// from before track ran. Call it after the writes.
Result<TaskTime> answer(Connection& db, int64_t task_id) {
  TaskTime out;
  DW_ASSIGN_OR_RETURN(out.task, load_task(db, task_id));
  DW_ASSIGN_OR_RETURN(out.entries, entries_of(db, task_id));
  return out;
}

}  // namespace

// A plain read, so it goes without stamped_write and leaves the task's change time alone.
Result<TaskTime> task_time(Connection& db, int64_t task_id) { return answer(db, task_id); }

Result<TaskTime> add_time(Connection& db, int64_t task_id, int64_t start, int64_t end) {
  return detail::stamped_write(db, [&](int64_t now) -> Result<TaskTime> {
    DW_ASSIGN_OR_RETURN(auto task, load_task(db, task_id));
    // There is no entry of its own to leave out yet, hence the 0.
    DW_TRY(check_span(db, task, start, end, now, 0));
    DW_TRY(add_time_entry(db, task_id, start, end));
    DW_TRY(track(db, task_id, end - start, now));
    DW_TRY(log(db, task_id, "Added " + text::duration(end - start) + " to " + in_quotes(task.title)));
    return answer(db, task_id);
  });
}

Result<TaskTime> change_time(Connection& db, int64_t task_id, int64_t entry_id, int64_t start, int64_t end) {
  return detail::stamped_write(db, [&](int64_t now) -> Result<TaskTime> {
    DW_ASSIGN_OR_RETURN(auto task, load_task(db, task_id));
    DW_ASSIGN_OR_RETURN(auto entry, entry_of(db, task_id, entry_id));
    // Comes before check_span, so saving an entry unchanged succeeds even if its span would be
    // refused today, and adds no log line.
    if (entry.started_at == start && entry.ended_at == end) return answer(db, task_id);
    DW_TRY(check_span(db, task, start, end, now, entry_id));
    DW_TRY(set_span(db, entry_id, start, end));
    const int64_t before = entry.ended_at - entry.started_at, after = end - start;
    // Only the difference counts: one hour stretched to an hour and a half passes 5400 - 3600 =
    // 1800, and a shortened entry passes a negative number.
    DW_TRY(track(db, task_id, after - before, now));
    const std::string title = in_quotes(task.title);
    // An entry shifted from 09:00–10:00 to 11:00–12:00 keeps its length, so the log speaks of when
    // it was tracked instead of showing two equal durations.
    DW_TRY(log(db, task_id,
               before == after
                   ? "Changed when " + text::duration(after) + " on " + title + " was tracked"
                   : "Changed time on " + title + ": " + text::duration(before) + " \u2192 " + text::duration(after)));
    return answer(db, task_id);
  });
}

Result<TaskTime> split_time(Connection& db, int64_t task_id, int64_t entry_id, int64_t at) {
  return detail::stamped_write(db, [&](int64_t now) -> Result<TaskTime> {
    DW_ASSIGN_OR_RETURN(auto task, load_task(db, task_id));
    DW_ASSIGN_OR_RETURN(auto entry, entry_of(db, task_id, entry_id));
    // Both bounds are refused, so each part lasts at least one second; an entry of a single second
    // can't be split.
    if (at <= entry.started_at || at >= entry.ended_at) return fail("Split the time between its start and its end.");
    // The existing entry keeps its id and becomes the first part; the rest is added as a new
    // entry. `entry` is a copy that still has the old end, which the lines below need.
    DW_TRY(set_span(db, entry_id, entry.started_at, at));
    DW_TRY(add_time_entry(db, task_id, at, entry.ended_at));
    DW_TRY(track(db, task_id, 0, now));  // the same time: only the task's change is stamped
    DW_TRY(log(db, task_id,
               "Split " + text::duration(entry.ended_at - entry.started_at) + " on " + in_quotes(task.title) +
                   " into " + text::duration(at - entry.started_at) + " and " + text::duration(entry.ended_at - at)));
    return answer(db, task_id);
  });
}

Result<TaskTime> move_time(Connection& db, int64_t task_id, int64_t entry_id, int64_t to_task) {
  return detail::stamped_write(db, [&](int64_t now) -> Result<TaskTime> {
    DW_ASSIGN_OR_RETURN(auto task, load_task(db, task_id));
    DW_ASSIGN_OR_RETURN(auto entry, entry_of(db, task_id, entry_id));
    // Tested after the lookup, so a vanished entry is still reported when the target is the same
    // task.
    if (to_task == task_id) return answer(db, task_id);
    DW_ASSIGN_OR_RETURN(auto target, load_task(db, to_task));
    // The span itself stays as it is, but the target may have a running timer or entries of its
    // own in that time.
    DW_TRY(check_span(db, target, entry.started_at, entry.ended_at, now, entry_id));
    DW_ASSIGN_OR_RETURN(auto move, db.prepare("UPDATE time_entries SET task_id = ?1 WHERE id = ?2"));
    move.bind(1, to_task).bind(2, entry_id);
    DW_TRY(move.run());
    const int64_t seconds = entry.ended_at - entry.started_at;
    // What one task loses the other gains, so both sums follow the entry and both tasks get the
    // new change time.
    DW_TRY(track(db, task_id, -seconds, now));
    DW_TRY(track(db, to_task, seconds, now));
    // Logged under the task the time left, which is also the one returned; the target appears only
    // by its title.
    DW_TRY(
        log(db, task_id,
            "Moved " + text::duration(seconds) + " from " + in_quotes(task.title) + " to " + in_quotes(target.title)));
    return answer(db, task_id);
  });
}

Result<TaskTime> remove_time(Connection& db, int64_t task_id, int64_t entry_id) {
  return detail::stamped_write(db, [&](int64_t now) -> Result<TaskTime> {
    DW_ASSIGN_OR_RETURN(auto task, load_task(db, task_id));
    DW_ASSIGN_OR_RETURN(auto entry, entry_of(db, task_id, entry_id));
    DW_ASSIGN_OR_RETURN(auto remove, db.prepare("DELETE FROM time_entries WHERE id = ?1"));
    remove.bind(1, entry_id);
    DW_TRY(remove.run());
    // Worked out from the copy read before the delete, as the row is gone by now.
    const int64_t seconds = entry.ended_at - entry.started_at;
    DW_TRY(track(db, task_id, -seconds, now));
    DW_TRY(log(db, task_id, "Removed " + text::duration(seconds) + " from " + in_quotes(task.title)));
    return answer(db, task_id);
  });
}

}  // namespace dayweaver::plan
