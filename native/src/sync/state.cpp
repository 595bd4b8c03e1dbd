/*
 * Keeps a computer's sync identity, its logical clock and its share of row ids in tables inside
 * the plan database. this_computer makes the identity once, in one transaction that picks a slot,
 * stores the id and name, marks the journal as exported so far and claims ids; later calls read it
 * back. Clock, name and identity are all text values in sync_state, read and written through
 * state_value and set_state. initialize has to run first, as everything stored here needs its
 * tables.
 */
#include "sync/state.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "sync/sync.h"

namespace dayweaver::sync {
namespace detail {

const std::vector<std::string>& synced_tables() {
  // rows_fingerprint hashes the table names and rows in this order, so a changed list or order
  // gives an unchanged plan a fingerprint that no longer matches the folder's marker.
  static const std::vector<std::string> tables = {"tasks",         "task_files",   "task_comments", "quick_notes",
                                                  "plan_activity", "time_entries", "routines"};
  return tables;
}

bool is_synced(std::string_view table) {
  const auto& tables = synced_tables();
  return std::find(tables.begin(), tables.end(), table) != tables.end();
}

std::string identifier(std::string_view name) {
  std::string quoted = "\"";
  // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

// A query that fails reads the same as a key never set: both give nullopt, and callers fall back
// to their default.
std::optional<std::string> state_value(Connection& db, std::string_view key) {
  auto statement = db.prepare("SELECT value FROM sync_state WHERE key = ?1");
  if (!statement) return std::nullopt;
  statement->bind(1, key);
  std::optional<std::string> value;
  (void)statement->each([&](sql::Row& row) { value = row.text("value"); });
  return value;
}

Status set_state(Connection& db, std::string_view key, std::string_view value) {
  DW_ASSIGN_OR_RETURN(auto upsert, db.prepare("INSERT INTO sync_state (key, value) VALUES (?1, ?2) "
                                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  upsert.bind(1, key).bind(2, value);
  return upsert.run();
}

namespace {

int64_t clock_value(Connection& db) {
  auto text = state_value(db, "clock");
  return text ? std::stoll(*text) : 0;
}

}  // namespace

// Wall-clock milliseconds in the upper bits, a counter in the lower 16: a stamp is always above
// every stamp this computer made or saw, and follows the wall clock when that is ahead.
Result<int64_t> next_stamp(Connection& db, int64_t now_ms) {
  // The counter moves only when the wall clock has not: at 1000 ms the first stamp is 1000 << 16 =
  // 65536000, and a second in the same millisecond is 65536001. The result is stored before it is
  // returned, so the next call starts above it.
  const int64_t next = std::max(clock_value(db) + 1, now_ms << 16);
  DW_TRY(set_state(db, "clock", std::to_string(next)));
  return next;
}

Status witness(Connection& db, int64_t at) {
  // The clock only moves forward; a stamp from a computer that is behind leaves it alone.
  if (at <= clock_value(db)) return {};
  return set_state(db, "clock", std::to_string(at));
}

void bind_json(sql::Statement& statement, int index, const json& value) {
  // Integers are tried before is_number, which is true for them too: going through double would
  // round values beyond 2^53.
  if (auto integer = strict_i64(value)) {
    statement.bind(index, *integer);
  } else if (value.is_number()) {
    statement.bind(index, value.get<double>());
  } else if (value.is_string()) {
    statement.bind(index, value.get_ref<const std::string&>());
  } else {
    statement.bind(index, std::nullopt);
  }
}

}  // namespace detail

namespace {

constexpr const char* kSyncTables = R"sql(
CREATE TABLE IF NOT EXISTS sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sync_computers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slot INTEGER,
  seq INTEGER NOT NULL DEFAULT 0,
  entry INTEGER NOT NULL DEFAULT 0,
  wrote_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sync_rows (
  tbl TEXT NOT NULL,
  row INTEGER NOT NULL,
  life INTEGER NOT NULL,
  life_by TEXT NOT NULL,
  gone INTEGER,
  gone_by TEXT,
  PRIMARY KEY (tbl, row)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_fields (
  tbl TEXT NOT NULL,
  row INTEGER NOT NULL,
  col TEXT NOT NULL,
  at INTEGER NOT NULL,
  by TEXT NOT NULL,
  PRIMARY KEY (tbl, row, col)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_outbox (seq INTEGER PRIMARY KEY, bytes BLOB NOT NULL);
)sql";

// Sixteen hex digits: fourteen random, then the slot.
std::string new_computer_id(int64_t slot) {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 7; ++i) {
    char part[3];
    std::snprintf(part, sizeof part, "%02x", static_cast<unsigned>(random() & 0xff));
    id += part;
  }
  // Slots stay below 64, so two digits suffice: slot 10 ends the id in "0a", which slot_of reads
  // back.
  char tail[3];
  std::snprintf(tail, sizeof tail, "%02llx", static_cast<unsigned long long>(slot));
  return id + tail;
}

// A slot that neither `taken` nor any computer the plan has heard from holds.
Result<int64_t> free_slot(Connection& db, std::vector<int64_t> taken) {
  DW_ASSIGN_OR_RETURN(auto known, db.prepare("SELECT id FROM sync_computers"));
  DW_TRY(known.each([&](sql::Row& row) {
    if (auto slot = slot_of(row.text("id"))) taken.push_back(*slot);
  }));
  // A random start makes it unlikely that two computers joining before they hear of each other
  // pick the same slot.
  const int64_t start = std::random_device{}() % kSlots;
  for (int64_t i = 0; i < kSlots; ++i) {
    const int64_t slot = (start + i) % kSlots;
    if (std::find(taken.begin(), taken.end(), slot) == taken.end()) return slot;
  }
  return start;
}

}  // namespace

Status initialize(Connection& db) { return db.execute(kSyncTables); }

std::optional<int64_t> slot_of(std::string_view id) {
  if (id.size() != 16) return std::nullopt;
  int64_t slot = 0;
  for (char c : id.substr(14)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    slot = slot * 16 + digit;
  }
  // An ending of "3f" gives 63, the highest slot; "40" gives 64 and is refused, as are uppercase
  // digits above.
  return slot < kSlots ? std::optional(slot) : std::nullopt;
}

Result<Computer> this_computer(Connection& db, std::string_view name, const std::vector<int64_t>& taken_slots) {
  Computer computer;
  if (auto id = detail::state_value(db, "computer")) {
    computer.id = *id;
    computer.name = detail::state_value(db, "name").value_or(std::string(name));
    computer.slot = slot_of(computer.id).value_or(0);
    return computer;
  }
  DW_ASSIGN_OR_RETURN(auto transaction, sql::Transaction::begin(db, sql::Transaction::Kind::immediate));
  DW_ASSIGN_OR_RETURN(computer.slot, free_slot(db, taken_slots));
  computer.id = new_computer_id(computer.slot);
  // A name given before the first look stands.
  computer.name = detail::state_value(db, "name").value_or(std::string(name));
  DW_TRY(detail::set_state(db, "computer", computer.id));
  DW_TRY(detail::set_state(db, "name", computer.name));
  // What the plan held before syncing is everyone's starting point, not a change of this one.
  DW_ASSIGN_OR_RETURN(const int64_t newest, plan::newest_entry(db));
  DW_TRY(detail::set_state(db, "exported", std::to_string(newest)));
  DW_TRY(claim_ids(db, computer.slot));
  DW_TRY(transaction.commit());
  return computer;
}

Status rename_computer(Connection& db, std::string_view name) { return detail::set_state(db, "name", name); }

plan::Origin from_computer(std::string_view name) { return plan::Origin{"computer", std::string(name)}; }

Status claim_ids(Connection& db, int64_t slot) {
  using detail::identifier;
  for (const std::string& table : detail::synced_tables()) {
    DW_ASSIGN_OR_RETURN(auto highest, db.prepare("SELECT COALESCE(MAX(id), 0) AS top FROM " + identifier(table)));
    DW_TRY(highest.one());
    int64_t top = highest.row().i64("top");
    highest.reset();
    DW_ASSIGN_OR_RETURN(auto sequence, db.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?1"));
    sequence.bind(1, table);
    // The sequence also remembers ids of rows since deleted, which MAX(id) misses, so those are
    // not handed out again.
    DW_TRY(sequence.each([&](sql::Row& row) { top = std::max(top, row.i64("seq")); }));
    const int64_t block = top / kIdBlock;
    // Stays put while the top id is in the lower half of a block of this slot, leaving at least
    // half a block for new rows. Blocks below kSlots are never claimed, since rows older than
    // syncing may lie there.
    if (block >= kSlots && block % kSlots == slot && top % kIdBlock < kIdBlock / 2) continue;
    int64_t next = std::max(kSlots, block + 1);
    // Steps up to the nearest block of this slot: for slot 5 and next 71, 71 % 64 is 7, so 62 is
    // added, giving 133, and 133 % 64 is 5.
    next += (slot - next % kSlots + kSlots) % kSlots;
    if ((next + 1) * kIdBlock >= (int64_t{1} << 53)) return fail("This plan has run out of ids for new rows.");
    DW_ASSIGN_OR_RETURN(auto update, db.prepare("UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2"));
    // AUTOINCREMENT continues from seq + 1, so block 69 stores 72351744 and its first new row gets
    // 72351745.
    update.bind(1, next * kIdBlock).bind(2, table);
    DW_TRY(update.run());
    // SQLite adds a table's sequence row only at its first insert, so a table still empty may have
    // none to update.
    if (db.changes() == 0) {
      DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?2, ?1)"));
      insert.bind(1, next * kIdBlock).bind(2, table);
      DW_TRY(insert.run());
    }
  }
  return {};
}

}  // namespace dayweaver::sync
