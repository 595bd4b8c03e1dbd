#pragma once
// The change journal. Every change to the plan (a command from the window, one MCP tool call,
// the assistant's batch, one routine pass, one import, one reminder raised) is one write
// transaction, and the same transaction records it as one entry of plan_journal: when, where it
// came from, a one-line summary in the activity log's words, and what it changed, as a SQLite
// session changeset of the plan's tables. Undo applies an entry's changeset inverted, as a
// change of its own (so it is journalled too, and redo is the undo of an undo).
//
// The changeset is the unit a second computer would need to replay a change, which is why the
// journal keeps SQLite's own format rather than a description of its own.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::plan {

namespace detail {
class ChangeRecorder;
}

using sql::Connection;

// Where a change came from.
struct Origin {
  std::string source;  // "window", "mcp", "assistant", "routines", "import", "reminders", "command line"
  std::string client;  // what an MCP client calls itself; empty for the others
};

// The sources a change can come from.
inline const Origin kFromWindow{"window", ""};
inline const Origin kFromAssistant{"assistant", ""};
inline const Origin kFromRoutines{"routines", ""};
inline const Origin kFromImport{"import", ""};
inline const Origin kFromReminders{"reminders", ""};
inline const Origin kFromCommandLine{"command line", ""};
Origin from_mcp_client(std::string_view client_name);

// Entries older than this are folded away, as long as the newest kKeptJournalEntries stay.
inline constexpr int64_t kJournalDays = 90;
inline constexpr int64_t kKeptJournalEntries = 10'000;

// Whether changes are journalled in this process: on unless the benchmark compares a run
// without the journal.
void set_journalling(bool on);

// One change in the making: a write transaction (BEGIN IMMEDIATE) during which a recorder
// (change_recorder.h) notes every row the plan's tables gain, lose or change. Begun inside a transaction already
// open (a change made inside another, the batch's savepoints), it joins that one and records
// nothing of its own. Dropped without commit(), it rolls everything back.
class Change {
 public:
  static Result<Change> begin(Connection& db, Origin origin);
  Change(Change&& other) noexcept;
  Change& operator=(Change&&) = delete;
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  ~Change();

  // The kind of entry this change is recorded as: "change" unless it is an undo or a redo.
  void record_as(std::string kind, std::string summary);

  // Writes the journal entry (none when nothing changed), runs `then` with its id in the same
  // transaction, and commits. Answers the entry's id.
  Result<std::optional<int64_t>> commit(const std::function<Status(int64_t entry)>& then = {});

 private:
  Change(Connection& db, Origin origin);
  Status write_entry(std::optional<int64_t>& entry);

  Connection* db_;
  Origin origin_;
  std::unique_ptr<detail::ChangeRecorder> recorder_;  // while journalling
  bool open_ = false;                                 // this change owns a transaction it has not ended
  int64_t activity_mark_ = 0;                         // the activity log's last id when the change began
  std::string kind_ = "change";
  std::string summary_;  // set by record_as; otherwise taken from the activity log
};

// Runs `change(db)` as one change from `origin`: whole or not at all. A failure rolls back
// everything it wrote and is answered unchanged.
template <class F>
auto journalled(Connection& db, const Origin& origin, F&& change) -> std::invoke_result_t<F&, Connection&> {
  DW_ASSIGN_OR_RETURN(auto scope, Change::begin(db, origin));
  auto result = change(db);
  if (!result) return result;
  if (auto committed = scope.commit(); !committed) return fail(std::move(committed).error());
  return result;
}

// ---- Reading the journal ----

struct JournalEntry {
  int64_t id = 0;
  int64_t at = 0;
  std::string source;
  std::string client;
  std::string summary;
  std::string kind;  // "change", "undo" or "redo"
  bool undone = false;
  int64_t changes = 0;  // rows changed, the activity log's aside
};

// The newest entries first; `limit` defaults to 200 and is clamped to 1..1000.
Result<std::vector<JournalEntry>> list_journal(Connection& db, std::optional<int64_t> limit);
// One line per row entry `id` changed, in the order it changed them.
Result<std::vector<std::string>> describe_entry(Connection& db, int64_t id);

// An entry as another computer needs it: what it changed and what it is called.
struct RecordedChange {
  int64_t id = 0;
  std::string source;
  std::string summary;
  std::string changeset;
};
// The entries after `after`, oldest first, except those from `except_source`.
Result<std::vector<RecordedChange>> changes_after(Connection& db, int64_t after, std::string_view except_source);
// The newest entry's id, 0 when there is none.
Result<int64_t> newest_entry(Connection& db);

// ---- Undo ----

// A row a later change touched, which undo leaves as it is.
struct UndoConflict {
  int64_t entry = 0;
  std::optional<int64_t> task_id;
  std::string title;
  std::string field;  // the column, or "" when the row is gone
  std::string table;  // the row's table
};

struct UndoOutcome {
  std::vector<int64_t> undone;
  std::string summary;
  std::optional<std::string> blocked;  // what stands in the way, in the user's words
  std::vector<UndoConflict> conflicts;
};

// Undoes entries `ids` together as one change made from `by` (newest first); with no ids, the
// newest change from `by`'s source that stands. When a later change touched the same field of
// a row, or the row is gone, nothing changes and the outcome says what stands in the way,
// unless `skip_conflicts`: then the rest is undone. Fails "Nothing to undo." when nothing is left.
Result<UndoOutcome> undo(Connection& db, const std::vector<int64_t>& ids, bool skip_conflicts, const Origin& by);
// Undoes the newest undo made from `by`'s source, unless a change came from there after it.
// Fails "Nothing to redo.".
Result<UndoOutcome> redo(Connection& db, const Origin& by);

// Their JSON forms, keys in the order above.
ordered_json to_json(const JournalEntry& entry);
ordered_json to_json(const UndoOutcome& outcome);

// Removes the entries older than kJournalDays, keeping the newest kKeptJournalEntries.
Status fold_journal(Connection& db, int64_t now);

}  // namespace dayweaver::plan
