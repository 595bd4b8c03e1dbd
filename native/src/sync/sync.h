#pragma once
// Several computers, one plan. Each computer writes its own changes as files into a folder that
// a folder-sync engine carries between the computers, and merges what the others wrote:
//
// - Each committed change of the journal (plan/journal.h) from this computer becomes an entry of
//   a change file: the rows it added, changed and deleted, stamped with a hybrid logical clock
//   (wall-clock milliseconds and a counter, so a computer whose clock is behind cannot win
//   forever) and this computer's id.
// - Another computer's entries are applied as changes of their own, journalled under that
//   computer's name, so History shows them and undo takes them back like any other.
// - Merging is per field: the later stamp wins, the computer's id breaking a tie. A row deleted
//   on one computer stays deleted whatever edits another made to it without knowing of the
//   delete (an edit names the life of the row it was made on: a row put back by an undo is a
//   new life). Rows are only ever added by their own computer under ids no other computer uses,
//   so time entries, updates, quick notes and activity lines from both sides survive. A task's
//   tracked seconds add up what each computer added, so both runs of a timer count.
// - Every computer that has read the same files holds the same plan, in whatever order the
//   files arrived: the outcome of each rule depends on the stamps alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/journal.h"
#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::sync {

using sql::Connection;

// The version of the change files this program writes and reads; a file of a later version is
// skipped whole.
inline constexpr int64_t kFormatVersion = 1;

// Creates the sync bookkeeping tables (a schema step for plan::open_plan).
Status initialize(Connection& db);

// ---- Change files ----

// One row a change added ("add"), changed ("change") or deleted ("delete"). `life` is the stamp
// of the row's life the change was made on: 0 for a row older than syncing.
struct RowChange {
  std::string table;
  std::string kind;
  int64_t id = 0;
  int64_t life = 0;
  std::string life_by;
  json fields = json::object();          // column -> value (an add: every column; a change: those changed)
  std::optional<int64_t> tracked_added;  // a task's tracked seconds gained (or lost)
};

// One change of the journal.
struct Entry {
  int64_t at = 0;  // the hybrid logical clock's stamp
  std::string summary;
  std::vector<RowChange> rows;
};

struct ChangeFile {
  std::string computer;  // the writer's id
  std::string name;      // what the writer's user calls it
  int64_t seq = 0;       // 1, 2, ... per writer
  int64_t written_at = 0;
  std::vector<Entry> entries;
};

// The file's bytes: JSON followed by a line with its length and checksum, so that a truncated
// or damaged copy is told from a whole one.
std::string encode(const ChangeFile& file);
// Reads a change file whole, or says why it cannot be read ("truncated", "damaged", "written by
// a newer version of Dayweaver", "not a change file").
Result<ChangeFile> decode(std::string_view bytes);

// ---- This computer ----

struct Computer {
  std::string id;  // sixteen hex digits, the last two its slot
  std::string name;
  int64_t slot = 0;  // which ids this computer gives new rows (see claim_ids)
};

// The slot a computer's id names, if it is one.
std::optional<int64_t> slot_of(std::string_view id);
// This computer's identity in the plan, made on first use with `name` and a slot that neither
// `taken_slots` nor a computer the plan has heard from holds.
Result<Computer> this_computer(Connection& db, std::string_view name, const std::vector<int64_t>& taken_slots);
Status rename_computer(Connection& db, std::string_view name);

// ---- Merging ----

// Stamps this computer's journal entries made since the last call and keeps them as its next
// change file, to be written to the folder (none when nothing changed). Runs in the caller's
// transaction; apply_file calls it before each entry it merges in, so that every change made
// here has its stamp before a later one from elsewhere meets it.
Status stamp_local_changes(Connection& db, int64_t now_ms);

// A change file made and not yet written to the folder.
struct OutgoingFile {
  int64_t seq = 0;
  std::string bytes;
};
Result<std::vector<OutgoingFile>> outgoing_files(Connection& db);
// Forgets an outgoing file once it is in the folder.
Status file_written(Connection& db, int64_t seq);

enum class Applied { done, waiting };

// Applies the entries of `file` not applied yet, each as one journalled change from its
// computer. `waiting` when an entry is about a row this plan has not heard of yet (its file
// from a third computer has not arrived): the rest is applied when it has. Fails (changing
// nothing more) when the file names a table or column the plan does not have, or holds a value
// no column takes.
Result<Applied> apply_file(Connection& db, const ChangeFile& file, int64_t now_ms);

// Gives this computer's next new rows ids of its own in every table: ids grow in blocks of
// kIdBlock, each block belonging to one slot, and a computer moves to a block of its own above
// every id it has seen whenever another computer's rows came in above its block. Ids already in
// the plan never change, and every id stays below 2^53.
inline constexpr int64_t kIdBlock = int64_t{1} << 20;
inline constexpr int64_t kSlots = 64;
Status claim_ids(Connection& db, int64_t slot);

// ---- The folder ----

struct FolderReport {
  struct Other {
    std::string id;
    std::string name;
    int64_t wrote_at = 0;                 // when its newest file applied here was written
    std::vector<std::string> unreadable;  // its files that could not be read, each with why
    bool in_step = false;                 // every file of it in the folder is merged in
  };
  std::vector<Other> others;
  bool merged = false;                 // another computer's changes came in
  std::optional<std::string> problem;  // why syncing is paused (the folder is gone, say)
};

// One look at the folder: writes this computer's new changes as files of its own (this
// computer is called `name` when it first joins) and merges in the other computers' files.
Result<FolderReport> sync_with_folder(Connection& db, const std::filesystem::path& folder, std::string_view name,
                                      int64_t now_ms);

// ---- Syncing on and off ----

// This computer's host name, without its domain: its name in the folder until the user gives
// another.
std::string host_name();
// The folder this plan syncs through, when syncing is on.
std::optional<std::filesystem::path> sync_folder(Connection& db);
// Turns syncing on through `folder` (absolute, and there), or off, leaving the plan as it is.
Status start_syncing(Connection& db, const std::filesystem::path& folder);
Status stop_syncing(Connection& db);
// One look at the folder when syncing is on; answers whether another computer's changes came
// in. What it found is kept for sync_status.
Result<bool> look(Connection& db, int64_t now_ms);
// The card's record: on, folder, name, the other computers (name, wrote_at, in_step,
// unreadable), problem, and the sidebar's line.
Result<ordered_json> sync_status(Connection& db);

// The wall clock in milliseconds, the clock's physical part.
int64_t now_ms();

// The origin of changes applied from the computer called `name`.
plan::Origin from_computer(std::string_view name);

}  // namespace dayweaver::sync
