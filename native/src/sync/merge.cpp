// Turning this computer's journal entries into change-file entries, and merging another
// computer's entries into the plan (the rules are in sync.h).
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>

#include "plan/plan.h"
#include "sync/state.h"
#include "sync/sync.h"

namespace dayweaver::sync {
namespace {

using detail::identifier;
using detail::Stamp;
using plan::columns_of;

// In a change this column travels as the seconds added, not as a value, so time tracked on two
// computers adds up. In an added row it goes as a plain value.
constexpr std::string_view kTracked = "tracked_seconds";
// The rows that go with their task when it is deleted.
const std::vector<std::string>& task_children() {
  // A table listed here needs the columns id and task_id: delete_children selects by them, and the
  // checks on added rows look for task_id.
  static const std::vector<std::string> tables = {"task_files", "task_comments"};
  return tables;
}
bool dies_with_task(std::string_view table) {
  const auto& tables = task_children();
  return std::find(tables.begin(), tables.end(), table) != tables.end();
}

// A null pointer, which stands for a column the changeset holds no value for, becomes JSON null
// just as an SQL null does. Callers that must tell the two apart test the pointer first. Text is
// taken by its byte count, so a NUL inside it doesn't end it.
json json_of(sqlite3_value* value) {
  if (!value) return nullptr;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return sqlite3_value_int64(value);
    case SQLITE_FLOAT: return sqlite3_value_double(value);
    case SQLITE_NULL: return nullptr;
    default:
      return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                         static_cast<size_t>(sqlite3_value_bytes(value)));
  }
}

// ---- The stamps of rows and fields ----

struct RowState {
  bool known = false;  // the row has a stamp (else it is older than syncing)
  // The stamp of the add that began the row's current life. It stays at its default for a row
  // without a stamp.
  Stamp life;
  std::optional<Stamp> gone;  // the latest life deleted
  bool present = false;       // the row is in the plan now
};

// The stamps come from sync_rows and presence from the table itself, because a deleted row leaves
// its stamps behind. A row without stamps is no error: known stays false. The table name becomes
// part of the SQL, so callers pass one that is_synced accepted or that the code names itself.
Result<RowState> row_state(Connection& db, std::string_view table, int64_t id) {
  RowState state;
  DW_ASSIGN_OR_RETURN(auto stamps,
                      db.prepare("SELECT life, life_by, gone, gone_by FROM sync_rows WHERE tbl = ?1 AND row = ?2"));
  stamps.bind(1, table).bind(2, id);
  DW_TRY(stamps.each([&](sql::Row& row) {
    state.known = true;
    state.life = Stamp{row.i64("life"), row.text("life_by")};
    if (auto gone = row.opt_i64("gone")) state.gone = Stamp{*gone, row.opt_text("gone_by").value_or("")};
  }));
  stamps.reset();
  DW_ASSIGN_OR_RETURN(auto there,
                      db.prepare("SELECT EXISTS (SELECT 1 FROM " + identifier(table) + " WHERE id = ?1) AS present"));
  there.bind(1, id);
  DW_TRY(there.one());
  state.present = there.row().i64("present") != 0;
  return state;
}

// Replaces all four stamp columns, so a caller that means to keep an earlier delete must pass on
// the gone it read from row_state; passing nothing erases it.
Status set_row_state(Connection& db, std::string_view table, int64_t id, const Stamp& life,
                     const std::optional<Stamp>& gone) {
  DW_ASSIGN_OR_RETURN(auto upsert, db.prepare("INSERT INTO sync_rows (tbl, row, life, life_by, gone, gone_by) "
                                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(tbl, row) DO UPDATE SET "
                                              "life = excluded.life, life_by = excluded.life_by, "
                                              "gone = excluded.gone, gone_by = excluded.gone_by"));
  upsert.bind(1, table).bind(2, id).bind(3, life.at).bind(4, life.by);
  if (gone) {
    upsert.bind(5, gone->at).bind(6, gone->by);
  } else {
    upsert.bind(5, std::nullopt).bind(6, std::nullopt);
  }
  return upsert.run();
}

// Called when a row begins a new life. Without a stamp of its own a field counts as old as the
// life, so stamps left from the life before would be compared in place of the new one.
Status forget_fields(Connection& db, std::string_view table, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto forget, db.prepare("DELETE FROM sync_fields WHERE tbl = ?1 AND row = ?2"));
  forget.bind(1, table).bind(2, id);
  return forget.run();
}

// Nothing means the field has no recorded change in this life; apply_row then compares against the
// stamp of the life.
Result<std::optional<Stamp>> field_stamp(Connection& db, std::string_view table, int64_t id, std::string_view column) {
  DW_ASSIGN_OR_RETURN(auto stamp,
                      db.prepare("SELECT at, by FROM sync_fields WHERE tbl = ?1 AND row = ?2 AND col = ?3"));
  stamp.bind(1, table).bind(2, id).bind(3, column);
  std::optional<Stamp> found;
  DW_TRY(stamp.each([&](sql::Row& row) { found = Stamp{row.i64("at"), row.text("by")}; }));
  return found;
}

// Overwrites without comparing. For another computer's change, apply_row has to decide first that
// the new stamp is the later one.
Status set_field_stamp(Connection& db, std::string_view table, int64_t id, std::string_view column,
                       const Stamp& stamp) {
  DW_ASSIGN_OR_RETURN(auto upsert, db.prepare("INSERT INTO sync_fields (tbl, row, col, at, by) VALUES (?1, ?2, ?3, "
                                              "?4, ?5) ON CONFLICT(tbl, row, col) DO UPDATE SET at = excluded.at, "
                                              "by = excluded.by"));
  upsert.bind(1, table).bind(2, id).bind(3, column).bind(4, stamp.at).bind(5, stamp.by);
  return upsert.run();
}

// ---- This computer's changes ----

// The rows of one journal entry as a change-file entry, stamping them as this computer's.
Result<Entry> entry_of(Connection& db, const plan::RecordedChange& change, const Stamp& stamp) {
  Entry entry;
  entry.at = stamp.at;
  entry.summary = change.summary;
  sqlite3_changeset_iter* raw = nullptr;
  // The iterator reads straight from the change's buffer, so the change must outlive it. The cast
  // is there because SQLite's signature takes a pointer that isn't const.
  if (sqlite3changeset_start(&raw, static_cast<int>(change.changeset.size()),
                             const_cast<char*>(change.changeset.data())) != SQLITE_OK) {
    return fail("A change of the journal could not be read.");
  }
  std::unique_ptr<sqlite3_changeset_iter, decltype(&sqlite3changeset_finalize)> iter(raw, &sqlite3changeset_finalize);
  while (sqlite3changeset_next(iter.get()) == SQLITE_ROW) {
    const char* name = nullptr;
    int count = 0, op = 0, indirect = 0;
    sqlite3changeset_op(iter.get(), &name, &count, &op, &indirect);
    const std::string table(name ? name : "");
    // An entry that touched only tables outside syncing ends with no rows, and stamp_local_changes
    // then drops it.
    if (!detail::is_synced(table)) continue;
    const auto& columns = columns_of(db, table);
    // The position in columns_of serves as the column index in the changeset, so that list must be
    // in the table's own order.
    const int key = static_cast<int>(std::find(columns.begin(), columns.end(), "id") - columns.begin());
    // Yields a null pointer when the changeset has no such value, as for a column an update left
    // alone.
    auto value = [&](bool fresh, int column) -> sqlite3_value* {
      sqlite3_value* v = nullptr;
      if (fresh) {
        sqlite3changeset_new(iter.get(), column, &v);
      } else {
        sqlite3changeset_old(iter.get(), column, &v);
      }
      return v;
    };
    RowChange row;
    row.table = table;
    // An insert carries new values only. A delete or an update holds the id among its old values,
    // since it is the primary key.
    row.id = json_of(value(op == SQLITE_INSERT, key)).get<int64_t>();
    // Only the stamps count here, not present: the table already shows the outcome of later
    // journal entries as well, while the stamps have advanced just as far as the entries handled
    // so far.
    DW_ASSIGN_OR_RETURN(RowState state, row_state(db, table, row.id));
    if (op == SQLITE_INSERT) {
      row.kind = "add";
      row.life = stamp.at;
      row.life_by = stamp.by;
      for (int column = 0; column < count && column < static_cast<int>(columns.size()); ++column) {
        row.fields[columns[column]] = json_of(value(true, column));
      }
      // The add starts a life named by this entry's stamp. An earlier delete is kept, so that late
      // news of the former life is still recognised.
      DW_TRY(set_row_state(db, table, row.id, stamp, state.gone));
      DW_TRY(forget_fields(db, table, row.id));
    } else if (op == SQLITE_DELETE) {
      row.kind = "delete";
      row.life = state.life.at;
      row.life_by = state.life.by;
      // The life stays and is also noted as gone, which is how a deleted row is told from one not
      // heard of. The empty stamp lets the first delete go through the same max as later ones.
      DW_TRY(set_row_state(db, table, row.id, state.life, std::max(state.gone.value_or(Stamp{}), state.life)));
    } else {
      row.kind = "change";
      row.life = state.life.at;
      row.life_by = state.life.by;
      for (int column = 0; column < count && column < static_cast<int>(columns.size()); ++column) {
        sqlite3_value* fresh = value(true, column);
        // A null pointer marks a column the update didn't change. The id is left out because
        // check_names refuses it in a change.
        if (!fresh || column == key) continue;
        // Going from 600 to 900 sends 300. If another computer meanwhile went from 600 to 720 and
        // sent 120, both end at 1020. No field stamp is set, since additions don't compete for the
        // latest value.
        if (table == "tasks" && columns[column] == kTracked) {
          const json before = json_of(value(false, column));
          const json after = json_of(fresh);
          if (before.is_number_integer() && after.is_number_integer()) {
            row.tracked_added = after.get<int64_t>() - before.get<int64_t>();
          }
          continue;
        }
        row.fields[columns[column]] = json_of(fresh);
        DW_TRY(set_field_stamp(db, table, row.id, columns[column], stamp));
      }
      // Writes down the default life of a row older than syncing, so that the row counts as known
      // from its first change on.
      if (!state.known) DW_TRY(set_row_state(db, table, row.id, state.life, state.gone));
    }
    entry.rows.push_back(std::move(row));
  }
  return entry;
}

// A key not set yet reads as 0. std::stoll throws on text that is no number, so this is for keys
// written with std::to_string, such as exported and seq.
int64_t state_number(Connection& db, std::string_view key) {
  auto text = detail::state_value(db, key);
  return text ? std::stoll(*text) : 0;
}

// ---- Another computer's changes ----

// What one row of an entry asks of the plan, decided before anything is written.
enum class Verdict { apply, skip, wait };

// Reads without writing, so apply_file can judge a whole entry before touching the plan. Only wait
// holds an entry back: a skipped row still goes to apply_row, which drops it because its life
// isn't the current one.
Result<Verdict> verdict_of(Connection& db, const RowChange& row) {
  DW_ASSIGN_OR_RETURN(RowState state, row_state(db, row.table, row.id));
  const Stamp life{row.life, row.life_by};
  // With the plan at life 10, a change made on life 25 waits for the add that began 25. If a
  // delete of life 25 is already on record, waiting would be pointless and the change is skipped.
  if (row.kind == "change" && life > state.life) {
    // An edit of a life of the row this plan has not heard of yet, unless it heard of its delete.
    return state.gone && *state.gone >= life ? Verdict::skip : Verdict::wait;
  }
  if (row.kind == "add" && dies_with_task(row.table)) {
    auto task = row.fields.find("task_id");
    if (task != row.fields.end() && task->is_number_integer()) {
      DW_ASSIGN_OR_RETURN(RowState parent, row_state(db, "tasks", task->get<int64_t>()));
      // A task that is absent but known was deleted here, so the entry goes on and apply_row
      // records the child as gone. A task neither present nor known may still arrive in another
      // file.
      if (!parent.present && !parent.known) return Verdict::wait;
    }
  }
  return Verdict::apply;
}

// Declared ahead because delete_row and delete_children call each other. The recursion ends after
// one level, as none of the child tables is the tasks table.
Status delete_row(Connection& db, std::string_view table, int64_t id);

// Deletes a task's files and updates with it, each as deleted in its own life.
Status delete_children(Connection& db, int64_t task_id) {
  for (const std::string& table : task_children()) {
    DW_ASSIGN_OR_RETURN(auto children, db.prepare("SELECT id FROM " + identifier(table) + " WHERE task_id = ?1"));
    children.bind(1, task_id);
    // The ids are collected before anything is deleted, so the query isn't stepping through rows
    // that are being removed under it.
    std::vector<int64_t> ids;
    DW_TRY(children.each([&](sql::Row& row) { ids.push_back(row.i64("id")); }));
    children.reset();
    for (int64_t id : ids) DW_TRY(delete_row(db, table, id));
  }
  return {};
}

// Deletes a row in the life it has now.
Status delete_row(Connection& db, std::string_view table, int64_t id) {
  DW_ASSIGN_OR_RETURN(RowState state, row_state(db, table, id));
  // Recording the life as gone is what keeps the row deleted: a late add of the same life finds it
  // and inserts nothing.
  DW_TRY(set_row_state(db, table, id, state.life, std::max(state.gone.value_or(Stamp{}), state.life)));
  DW_ASSIGN_OR_RETURN(auto remove, db.prepare("DELETE FROM " + identifier(table) + " WHERE id = ?1"));
  remove.bind(1, id);
  DW_TRY(remove.run());
  if (table == "tasks") DW_TRY(delete_children(db, id));
  return {};
}

// Builds an upsert from the columns the file carries. Fields id and title give columns id, title
// with values ?1, ?2, and an update of title alone on conflict. The caller must have put id among
// the fields, and check_names must have accepted the column names, since they become SQL text; the
// values are bound.
Status add_row(Connection& db, const RowChange& row) {
  std::string columns, values, updates;
  int index = 1;
  for (const auto& [column, value] : row.fields.items()) {
    (void)value;
    if (index > 1) {
      columns += ", ";
      values += ", ";
    }
    columns += identifier(column);
    values += "?" + std::to_string(index++);
    if (column != "id")
      updates += (updates.empty() ? "" : ", ") + identifier(column) + " = excluded." + identifier(column);
  }
  std::string sql = "INSERT INTO " + identifier(row.table) + " (" + columns + ") VALUES (" + values + ")";
  // A row that carries nothing but its id has no column to update. The update is needed when the
  // plan still holds the row from an earlier life: it is overwritten in place.
  sql += updates.empty() ? " ON CONFLICT(id) DO NOTHING" : " ON CONFLICT(id) DO UPDATE SET " + updates;
  DW_ASSIGN_OR_RETURN(auto insert, db.prepare(sql));
  index = 1;
  // Walks the same unchanged object as the loop above, so the values come in the order of their
  // placeholders.
  for (const auto& [column, value] : row.fields.items()) detail::bind_json(insert, index++, value);
  return insert.run();
}

// The state is read again here rather than taken from verdict_of, because an earlier row of the
// same entry may have altered it. Two stamps are in play: row.life names the life the row belongs
// to, while stamp says when the entry was made and by whom.
Status apply_row(Connection& db, const RowChange& row, const Stamp& stamp) {
  DW_ASSIGN_OR_RETURN(RowState state, row_state(db, row.table, row.id));
  const Stamp life{row.life, row.life_by};
  if (row.kind == "add") {
    if (life <= state.life && state.known) return {};  // this life or a later one is here already
    // The delete of this life came before its add, as can happen when they travel by different
    // computers' files. The life is recorded but no row is inserted, so later changes to it
    // needn't wait.
    if (state.gone && *state.gone >= life) return set_row_state(db, row.table, row.id, life, state.gone);
    if (dies_with_task(row.table)) {
      auto task = row.fields.find("task_id");
      if (task != row.fields.end() && task->is_number_integer()) {
        DW_ASSIGN_OR_RETURN(RowState parent, row_state(db, "tasks", task->get<int64_t>()));
        if (!parent.present) return set_row_state(db, row.table, row.id, life, life);  // its task is gone
      }
    }
    DW_TRY(set_row_state(db, row.table, row.id, life, state.gone));
    DW_TRY(forget_fields(db, row.table, row.id));
    json fields = row.fields;
    // The id comes from the row itself, in case the fields leave it out. check_names has refused
    // an add whose two ids differ.
    fields["id"] = row.id;
    RowChange whole = row;
    whole.fields = std::move(fields);
    return add_row(db, whole);
  }
  if (row.kind == "delete") {
    // A delete ends only the life it names. With the plan at life 50, a delete of life 20 leaves
    // the row in place; a delete of life 70 is noted ahead, and the add of 70 then inserts
    // nothing.
    const Stamp gone = std::max(state.gone.value_or(Stamp{}), life);
    if (life == state.life && state.present) return delete_row(db, row.table, row.id);
    return set_row_state(db, row.table, row.id, state.life, gone);
  }
  // A change counts only on the life it was made on, and only while that life lasts.
  if (life != state.life || !state.present) return {};
  std::string sets;
  // Points into row.fields, which stays unchanged until the values are bound below.
  std::vector<const json*> values;
  for (const auto& [column, value] : row.fields.items()) {
    DW_ASSIGN_OR_RETURN(auto current, field_stamp(db, row.table, row.id, column));
    // The later stamp wins, column by column: against a field stamped 100, a change stamped 90 is
    // dropped and one stamped 110 replaces it. An equal stamp is dropped too, so meeting the same
    // change twice does nothing.
    if (stamp <= current.value_or(state.life)) continue;
    DW_TRY(set_field_stamp(db, row.table, row.id, column, stamp));
    sets += (sets.empty() ? "" : ", ") + identifier(column) + " = ?" + std::to_string(values.size() + 1);
    values.push_back(&value);
  }
  // Unlike the fields, an addition has no stamp to stop it from counting twice. That rests on
  // apply_file, which commits the progress together with the rows.
  if (row.tracked_added) {
    // Added as a sum, never clamped: the same additions in any order give the same total.
    sets += std::string(sets.empty() ? "" : ", ") + identifier(kTracked) + " = " + identifier(kTracked) + " + ?" +
            std::to_string(values.size() + 1);
  }
  if (sets.empty()) return {};
  // Placeholders run through the values, then the added seconds, then the id. Two fields with
  // tracked time use ?1 and ?2, ?3 for the seconds and ?4 for the id; without tracked time the id
  // is ?3.
  DW_ASSIGN_OR_RETURN(auto update, db.prepare("UPDATE " + identifier(row.table) + " SET " + sets + " WHERE id = ?" +
                                              std::to_string(values.size() + (row.tracked_added ? 2 : 1))));
  int index = 1;
  for (const json* value : values) detail::bind_json(update, index++, *value);
  if (row.tracked_added) update.bind(index++, *row.tracked_added);
  update.bind(index, row.id);
  return update.run();
}

// Every table and column a file names is one of the plan's, and every id one a row can have.
Status check_names(Connection& db, const ChangeFile& file) {
  // 9007199254740991, the limit up to which a double still holds every whole number exactly.
  constexpr int64_t kLargestId = (int64_t{1} << 53) - 1;
  // Covers all entries before the first is applied, so a bad name in the last one keeps the whole
  // file out. The SQL built in add_row and apply_row relies on this check.
  for (const Entry& entry : file.entries) {
    for (const RowChange& row : entry.rows) {
      if (!detail::is_synced(row.table)) return fail("names a table this plan does not have");
      if (row.id < 1 || row.id > kLargestId) return fail("holds an id no row can have");
      const auto& columns = columns_of(db, row.table);
      for (const auto& [column, value] : row.fields.items()) {
        if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
          return fail("names a column this plan does not have");
        }
        // A row keeps its id; tracked seconds change only by what was added to them.
        const bool fixed = column == "id" ? !(row.kind == "add" && value == json(row.id))
                                          : row.table == "tasks" && column == kTracked && row.kind == "change";
        // An add may name its own id and a starting value for tracked seconds; a change may name
        // neither.
        if (fixed) return fail("changes a column no change may set");
      }
      if (row.tracked_added && row.table != "tasks") return fail("changes a column no change may set");
    }
  }
  return {};
}

// Gives the last file of that computer applied in full and how many entries of the next one are
// in. The insert makes sure there is a row to read here and for set_progress to update.
Result<std::pair<int64_t, int64_t>> progress_of(Connection& db, const ChangeFile& file) {
  DW_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO sync_computers (id, name) VALUES (?1, ?2) "
                                              "ON CONFLICT(id) DO NOTHING"));
  insert.bind(1, file.computer).bind(2, file.name);
  DW_TRY(insert.run());
  DW_ASSIGN_OR_RETURN(auto read, db.prepare("SELECT seq, entry FROM sync_computers WHERE id = ?1"));
  read.bind(1, file.computer);
  DW_TRY(read.one());
  sql::Row row = read.row();
  return std::pair{row.i64("seq"), row.i64("entry")};
}

// Must be committed with the rows it accounts for. MAX keeps wrote_at from going back when a file
// carries an earlier time than one before it.
Status set_progress(Connection& db, const ChangeFile& file, int64_t seq, int64_t entry) {
  DW_ASSIGN_OR_RETURN(auto update, db.prepare("UPDATE sync_computers SET seq = ?1, entry = ?2, name = ?3, "
                                              "wrote_at = MAX(wrote_at, ?4) WHERE id = ?5"));
  update.bind(1, seq).bind(2, entry).bind(3, file.name).bind(4, file.written_at).bind(5, file.computer);
  return update.run();
}

// Two computers that ran the routine pass apart each added the routine's task: all keep the
// first.
Status keep_one_task_per_routine(Connection& db) {
  DW_ASSIGN_OR_RETURN(auto surplus, plan::surplus_routine_tasks(db));
  // Going through delete_row leaves stamps behind and takes the task's children along, so late
  // edits of the surplus task find it gone.
  for (int64_t id : surplus) DW_TRY(delete_row(db, "tasks", id));
  return {};
}

}  // namespace

// Packs the journal entries not yet exported into one change file in the outbox. It opens no
// transaction, so the caller must hold one: the exported mark, the sequence number and the outbox
// row belong together. Without a computer id, syncing hasn't begun and nothing happens.
Status stamp_local_changes(Connection& db, int64_t now_ms) {
  auto me = detail::state_value(db, "computer");
  if (!me) return {};
  const int64_t exported = state_number(db, "exported");
  DW_ASSIGN_OR_RETURN(auto changes, plan::changes_after(db, exported, "computer"));
  DW_ASSIGN_OR_RETURN(const int64_t newest, plan::newest_entry(db));
  // Moves on even when none of the entries yields a row, so they aren't read again at the next
  // call.
  if (newest > exported) DW_TRY(detail::set_state(db, "exported", std::to_string(newest)));
  ChangeFile file;
  for (const plan::RecordedChange& change : changes) {
    DW_ASSIGN_OR_RETURN(const int64_t at, detail::next_stamp(db, now_ms));
    DW_ASSIGN_OR_RETURN(Entry entry, entry_of(db, change, Stamp{at, *me}));
    if (!entry.rows.empty()) file.entries.push_back(std::move(entry));
  }
  if (file.entries.empty()) return {};
  file.computer = *me;
  file.name = detail::state_value(db, "name").value_or("");
  // The number is taken only once there is something to send. A gap would leave the other
  // computers waiting for a file that doesn't exist.
  file.seq = state_number(db, "seq") + 1;
  // Seconds, while now_ms is in milliseconds: 1500 becomes 1.
  file.written_at = now_ms / 1000;
  DW_TRY(detail::set_state(db, "seq", std::to_string(file.seq)));
  const std::string bytes = encode(file);
  DW_ASSIGN_OR_RETURN(auto outbox, db.prepare("INSERT INTO sync_outbox (seq, bytes) VALUES (?1, ?2)"));
  outbox.bind(1, file.seq);
  // SQLITE_TRANSIENT makes SQLite take a copy, so the binding doesn't depend on the buffer here.
  if (sqlite3_bind_blob(outbox.handle(), 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    return fail(db.error_message());
  }
  DW_TRY(outbox.run());
  return claim_ids(db, slot_of(*me).value_or(0));
}

Result<std::vector<OutgoingFile>> outgoing_files(Connection& db) {
  // Oldest first, so when writing breaks off partway the folder holds the earlier files and the
  // rest stay in the outbox.
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT seq, bytes FROM sync_outbox ORDER BY seq"));
  std::vector<OutgoingFile> files;
  DW_TRY(statement.each([&](sql::Row& row) {
    OutgoingFile& file = files.emplace_back();
    file.seq = row.i64("seq");
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.handle(), 1));
    // SQLite returns a null pointer for an empty blob, hence the empty string. The bytes are
    // copied because the pointer is good only until the statement steps on.
    file.bytes.assign(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement.handle(), 1)));
  }));
  return files;
}

// To be called once the file stands in the folder under its final name; dropping the bytes sooner
// could lose them in a crash.
Status file_written(Connection& db, int64_t seq) {
  DW_ASSIGN_OR_RETURN(auto remove, db.prepare("DELETE FROM sync_outbox WHERE seq = ?1"));
  remove.bind(1, seq);
  return remove.run();
}

// Applies a file entry by entry, committing after each. When an entry has to wait, those before it
// stay applied, and the next call resumes at that entry.
Result<Applied> apply_file(Connection& db, const ChangeFile& file, int64_t now_ms) {
  const auto me = detail::state_value(db, "computer");
  if (me == file.computer) return Applied::done;  // our own file
  DW_TRY(check_names(db, file));
  const int64_t slot = me ? slot_of(*me).value_or(0) : 0;
  // One entry per change; how far the file is applied is read again in each, since another
  // process on this plan (an MCP server beside the window) may be applying it too.
  for (;;) {
    DW_ASSIGN_OR_RETURN(auto change, plan::Change::begin(db, from_computer(file.name)));
    DW_ASSIGN_OR_RETURN(auto progress, progress_of(db, file));
    const auto [seq, next] = progress;
    if (file.seq <= seq) return Applied::done;
    if (file.seq > seq + 1) return Applied::waiting;  // an earlier file of that computer is missing
    // With 4 files applied and 2 entries of the fifth, file 5 goes on at index 2, its third entry.
    // If that is the last, progress becomes file 5 with entry 0.
    const auto i = static_cast<size_t>(next);
    // A file without entries changes no rows but still counts as applied, so the file after it
    // isn't held up.
    if (i < file.entries.size()) {
      const Entry& entry = file.entries[i];
      // This computer's own changes are stamped first: a change merged in later must meet them.
      DW_TRY(stamp_local_changes(db, now_ms));
      for (const RowChange& row : entry.rows) {
        DW_ASSIGN_OR_RETURN(Verdict verdict, verdict_of(db, row));
        if (verdict == Verdict::wait) return Applied::waiting;  // the change is rolled back
      }
      DW_TRY(detail::witness(db, entry.at));
      for (const RowChange& row : entry.rows) DW_TRY(apply_row(db, row, Stamp{entry.at, file.computer}));
      // Only an entry that touched tasks can leave a routine's twin; only one that added rows can
      // put ids above this computer's block.
      const auto touches = [&](auto&& test) { return std::any_of(entry.rows.begin(), entry.rows.end(), test); };
      if (touches([](const RowChange& row) { return row.table == "tasks"; })) DW_TRY(keep_one_task_per_routine(db));
      if (me && touches([](const RowChange& row) { return row.kind == "add"; })) DW_TRY(claim_ids(db, slot));
      change.record_as("change", entry.summary);
    }
    const bool last = i + 1 >= file.entries.size();
    // Part of the same change as the rows, so an interruption leaves both or neither and tracked
    // seconds aren't added again.
    DW_TRY(set_progress(db, file, last ? file.seq : seq, last ? 0 : static_cast<int64_t>(i + 1)));
    DW_TRY(change.commit());
    if (last) return Applied::done;
  }
}

}  // namespace dayweaver::sync
