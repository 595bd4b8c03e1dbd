// Built with SQLITE_ENABLE_SESSION (see CMakeLists.txt), which declares the changeset functions
// of the session extension Debian's SQLite carries.
#include "plan/journal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "plan/change_recorder.h"
#include "plan/plan.h"
#include "support/clock.h"
#include "support/text.h"

namespace dayweaver::plan {
namespace {

std::atomic<bool> journalling{true};

constexpr int64_t kDefaultLimit = 200;
constexpr int64_t kMaxLimit = 1000;
constexpr size_t kMaxClientChars = 60;
// How often (in entries) a change also folds the journal: rarely enough to cost nothing.
constexpr int64_t kFoldEvery = 256;

constexpr std::string_view kActivityTable = "plan_activity";

// The plan's own bookkeeping is no part of a change: the journal itself, the settings kept in
// the file, what sync keeps of other computers and SQLite's counters.
bool tracked(std::string_view table) {
  return table != "plan_journal" && table != "plan_meta" && !table.starts_with("sync_") &&
         !table.starts_with("sqlite_");
}

template <class T>
using Freed = std::unique_ptr<T, decltype(&sqlite3_free)>;

// A changeset in SQLite's session format.
using Changeset = std::string;

// Walks a changeset row by row: the table, the operation and each column's old and new value.
class Rows {
 public:
  Rows(int size, const void* bytes) {
    if (sqlite3changeset_start(&iter_, size, const_cast<void*>(bytes)) != SQLITE_OK) iter_ = nullptr;
  }
  explicit Rows(const Changeset& set) : Rows(static_cast<int>(set.size()), set.data()) {}
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows() {
    if (iter_) sqlite3changeset_finalize(iter_);
  }
  bool next() {
    if (!iter_ || sqlite3changeset_next(iter_) != SQLITE_ROW) return false;
    const char* table = nullptr;
    int indirect = 0;
    sqlite3changeset_op(iter_, &table, &columns_, &op_, &indirect);
    table_ = table ? table : "";
    return true;
  }
  std::string_view table() const { return table_; }
  int op() const { return op_; }
  int columns() const { return columns_; }
  sqlite3_value* old_value(int column) const {
    sqlite3_value* value = nullptr;
    if (op_ != SQLITE_INSERT) sqlite3changeset_old(iter_, column, &value);
    return value;
  }
  sqlite3_value* new_value(int column) const {
    sqlite3_value* value = nullptr;
    if (op_ != SQLITE_DELETE) sqlite3changeset_new(iter_, column, &value);
    return value;
  }

 private:
  sqlite3_changeset_iter* iter_ = nullptr;
  std::string_view table_;
  int op_ = 0;
  int columns_ = 0;
};

int column_index(const std::vector<std::string>& columns, std::string_view name) {
  auto it = std::find(columns.begin(), columns.end(), name);
  return it == columns.end() ? -1 : static_cast<int>(it - columns.begin());
}

std::optional<std::string> text_of(sqlite3_value* value) {
  if (!value || sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                     static_cast<size_t>(sqlite3_value_bytes(value)));
}

std::optional<int64_t> integer_of(sqlite3_value* value) {
  if (!value || sqlite3_value_type(value) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_value_int64(value);
}

bool same_value(sqlite3_value* a, sqlite3_value* b) {
  const int type = sqlite3_value_type(a);
  if (type != sqlite3_value_type(b)) return false;
  switch (type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
      const int size = sqlite3_value_bytes(a);
      return size == sqlite3_value_bytes(b) && std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), size) == 0;
    }
  }
}

// A value of the row: the new one, else the old one (a delete, or a column an update left).
sqlite3_value* value_of(const Rows& rows, int column) {
  if (column < 0 || column >= rows.columns()) return nullptr;
  sqlite3_value* value = rows.new_value(column);
  return value ? value : rows.old_value(column);
}

// Columns every change of a row rewrites; a later change of one of them alone stands in no
// undo's way.
bool bookkeeping(std::string_view table, std::string_view column) { return table == "tasks" && column == "updated_at"; }

// A column as the user knows it.
std::string field_words(std::string_view table, std::string_view column) {
  static const std::map<std::string_view, std::string_view> kTaskFields = {
      {"title", "name"},
      {"bucket", "list"},
      {"estimate_minutes", "estimate"},
      {"due_at", "due date"},
      {"remind_at", "reminder"},
      {"timer_started_at", "timer"},
      {"tracked_seconds", "timer"},
      {"sort_order", "order"},
      {"completed_at", "status"},
  };
  if (table == "tasks") {
    if (auto it = kTaskFields.find(column); it != kTaskFields.end()) return std::string(it->second);
  }
  if (table == "task_comments") return "update";
  if (table == "task_files") return "file";
  if (table == "time_entries") return "tracked time";
  return std::string(column);
}

std::string in_quotes(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

// What a changeset's rows are about: the titles of the tasks they touch, read from the
// changeset itself (a task it deleted is gone from the plan) and else from the plan.
class Titles {
 public:
  explicit Titles(Connection& db) : db_(db) {}

  void learn(const Rows& rows) {
    if (rows.table() != "tasks") return;
    const auto& columns = columns_of(db_, "tasks");
    auto id = integer_of(value_of(rows, column_index(columns, "id")));
    auto title = text_of(value_of(rows, column_index(columns, "title")));
    if (id && title) known_[*id] = *title;
  }

  // The task's title as it is now; for a task that is gone, as the changeset knew it.
  std::string task(int64_t id) {
    if (auto it = now_.find(id); it != now_.end()) return it->second;
    std::string title = "a task that is gone";
    if (auto standing = title_in_plan(id)) {
      title = *standing;
    } else if (auto known = known_.find(id); known != known_.end()) {
      title = known->second;
    } else if (auto gone = title_in_journal(id)) {
      title = *gone;
    }
    now_[id] = title;
    return title;
  }

 private:
  std::optional<std::string> title_in_plan(int64_t id) {
    auto title = db_.prepare("SELECT title FROM tasks WHERE id = ?1");
    if (!title) return std::nullopt;
    title->bind(1, id);
    if (!title->one()) return std::nullopt;
    return title->row().text("title");
  }

  // A task gone from the plan is named by the newest change that knew its title.
  std::optional<std::string> title_in_journal(int64_t id) {
    constexpr int64_t kLookBack = 1'000;
    auto entries = db_.prepare("SELECT changeset FROM plan_journal ORDER BY id DESC LIMIT ?1");
    if (!entries) return std::nullopt;
    entries->bind(1, kLookBack);
    std::optional<std::string> title;
    const auto& columns = columns_of(db_, "tasks");
    (void)entries->each([&](sql::Row&) {
      if (title) return;
      sqlite3_stmt* statement = entries->handle();
      Rows rows(sqlite3_column_bytes(statement, 0), sqlite3_column_blob(statement, 0));
      while (!title && rows.next()) {
        if (rows.table() != "tasks" || integer_of(value_of(rows, column_index(columns, "id"))) != id) continue;
        title = text_of(value_of(rows, column_index(columns, "title")));
      }
    });
    return title;
  }

  Connection& db_;
  std::map<int64_t, std::string> known_;
  std::map<int64_t, std::string> now_;
};

// The task a row belongs to, and the title the user knows the row by.
struct Subject {
  std::optional<int64_t> task_id;
  std::string title;
};

Subject subject_of(Connection& db, const Rows& rows, Titles& titles) {
  const auto& columns = columns_of(db, rows.table());
  if (rows.table() == "tasks") {
    auto id = integer_of(value_of(rows, column_index(columns, "id")));
    return {id, id ? titles.task(*id) : ""};
  }
  if (auto task = integer_of(value_of(rows, column_index(columns, "task_id")))) return {task, titles.task(*task)};
  for (const char* name : {"title", "body"}) {
    if (auto text = text_of(value_of(rows, column_index(columns, name)))) {
      std::string_view line = text::trim(std::string_view(*text).substr(0, std::string_view(*text).find('\n')));
      return {std::nullopt, std::string(line.substr(0, 80))};
    }
  }
  return {std::nullopt, std::string(rows.table())};
}

// The fields an update changed, in the user's words, each once.
std::vector<std::string> changed_fields(Connection& db, const Rows& rows) {
  const auto& columns = columns_of(db, rows.table());
  std::vector<std::string> fields;
  for (int column = 0; column < rows.columns() && column < static_cast<int>(columns.size()); ++column) {
    if (!rows.new_value(column) || bookkeeping(rows.table(), columns[column])) continue;
    std::string words = field_words(rows.table(), columns[column]);
    if (std::find(fields.begin(), fields.end(), words) == fields.end()) fields.push_back(std::move(words));
  }
  return fields;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// One line for a row a change made, lost or changed.
std::string describe(Connection& db, const Rows& rows, Titles& titles) {
  const std::string_view table = rows.table();
  const int op = rows.op();
  const Subject subject = subject_of(db, rows, titles);
  const std::string title = in_quotes(subject.title);
  if (table == "tasks") {
    if (op == SQLITE_INSERT) return "Added task " + title;
    if (op == SQLITE_DELETE) return "Deleted task " + title;
    return "Changed " + title + ": " + joined(changed_fields(db, rows));
  }
  if (table == "task_comments") {
    if (op == SQLITE_INSERT) return "Added an update to " + title;
    if (op == SQLITE_DELETE) return "Removed an update from " + title;
    return "Changed an update on " + title;
  }
  if (table == "task_files") {
    if (op == SQLITE_INSERT) return "Attached a file to " + title;
    if (op == SQLITE_DELETE) return "Removed a file from " + title;
    return "Changed a file of " + title;
  }
  if (table == "time_entries") {
    if (op == SQLITE_INSERT) return "Tracked time on " + title;
    if (op == SQLITE_DELETE) return "Removed tracked time from " + title;
    return "Changed tracked time on " + title;
  }
  if (table == "quick_notes") {
    if (op == SQLITE_INSERT) return "Added a quick note " + title;
    if (op == SQLITE_DELETE) return "Removed a quick note " + title;
    return "Changed a quick note " + title;
  }
  if (table == "routines") {
    if (op == SQLITE_INSERT) return "Added routine " + title;
    if (op == SQLITE_DELETE) return "Deleted routine " + title;
    return "Changed routine " + title + ": " + joined(changed_fields(db, rows));
  }
  return "Changed " + std::string(table);
}

// What the journal keeps of a change: the rows changed beside the activity log, the log's
// lines, and the first row's description for a change that logged nothing.
struct Gist {
  int64_t changes = 0;
  std::vector<std::string> logged;
  std::string first_row;
};

Gist gist_of(Connection& db, const Changeset& set) {
  Gist gist;
  const int summary = column_index(columns_of(db, kActivityTable), "summary");
  {
    Rows rows(set);
    while (rows.next()) {
      if (rows.table() != kActivityTable) {
        ++gist.changes;
      } else if (rows.op() == SQLITE_INSERT) {
        if (auto line = text_of(rows.new_value(summary))) gist.logged.push_back(*line);
      }
    }
  }
  // A change the activity log says nothing of is told by its first row, which costs a look at
  // the plan for the row's task: only then.
  if (!gist.logged.empty() || gist.changes == 0) return gist;
  Titles titles(db);
  {
    Rows rows(set);
    while (rows.next()) titles.learn(rows);
  }
  Rows rows(set);
  while (rows.next() && gist.first_row.empty()) {
    if (rows.table() != kActivityTable) gist.first_row = describe(db, rows, titles);
  }
  return gist;
}

std::string summary_of(const Gist& gist) {
  if (gist.logged.empty()) return gist.first_row.empty() ? "Changed the plan" : gist.first_row;
  std::string summary = gist.logged.front();
  if (gist.logged.size() > 1) summary += " and " + std::to_string(gist.logged.size() - 1) + " more";
  return summary;
}

}  // namespace

const std::vector<std::string>& columns_of(Connection& db, std::string_view table) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::string>, std::less<>> known;
  std::lock_guard lock(mutex);
  if (auto it = known.find(table); it != known.end()) return it->second;
  std::vector<std::string> names;
  if (auto info = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid")) {
    info->bind(1, table);
    (void)info->each([&](sql::Row& row) { names.push_back(row.text("name")); });
  }
  // An empty answer (a table not there yet) is not kept: the next call asks again.
  if (names.empty()) {
    static const std::vector<std::string> none;
    return none;
  }
  return known.emplace(std::string(table), std::move(names)).first->second;
}

Origin from_mcp_client(std::string_view client_name) {
  // What a client calls itself is outside input: one line, of a length a label can show.
  std::string name;
  for (char c : text::trim(client_name)) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  }
  name = std::string(fit(TextField::title, name)).substr(0, kMaxClientChars * 4);
  std::string_view shown = text::trim(name);
  size_t chars = 0, end = 0;
  while (end < shown.size() && chars < kMaxClientChars) {
    ++end;
    while (end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return Origin{"mcp", std::string(shown.substr(0, end))};
}

void set_journalling(bool on) { journalling = on; }

Result<Change> Change::begin(Connection& db, Origin origin) {
  Change change(db, std::move(origin));
  if (!sqlite3_get_autocommit(db.handle())) return change;
  DW_TRY(db.execute("BEGIN IMMEDIATE"));
  change.open_ = true;
  if (!journalling) return change;
  change.recorder_ = std::make_unique<detail::ChangeRecorder>(db, tracked);
  if (change.origin_.source == "mcp" && !change.origin_.client.empty()) {
    DW_ASSIGN_OR_RETURN(auto mark, db.prepare("SELECT COALESCE(MAX(id), 0) AS mark FROM plan_activity"));
    DW_TRY(mark.one());
    change.activity_mark_ = mark.row().i64("mark");
  }
  return change;
}

Change::Change(Connection& db, Origin origin) : db_(&db), origin_(std::move(origin)) {}

Change::Change(Change&& other) noexcept
    : db_(other.db_),
      origin_(std::move(other.origin_)),
      recorder_(std::move(other.recorder_)),
      open_(std::exchange(other.open_, false)),
      activity_mark_(other.activity_mark_),
      kind_(std::move(other.kind_)),
      summary_(std::move(other.summary_)) {}

Change::~Change() {
  recorder_.reset();
  if (open_) (void)db_->execute("ROLLBACK");
}

void Change::record_as(std::string kind, std::string summary) {
  kind_ = std::move(kind);
  summary_ = std::move(summary);
}

Result<std::optional<int64_t>> Change::commit(const std::function<Status(int64_t entry)>& then) {
  std::optional<int64_t> entry;
  if (!open_) return entry;  // joined: the change it joined records it
  if (recorder_) DW_TRY(write_entry(entry));
  if (entry && then) DW_TRY(then(*entry));
  DW_TRY(db_->execute("COMMIT"));
  open_ = false;
  return entry;
}

Status Change::write_entry(std::optional<int64_t>& entry) {
  // An MCP client's writes carry its name in the activity log as well.
  if (origin_.source == "mcp" && !origin_.client.empty()) {
    DW_ASSIGN_OR_RETURN(auto sign, db_->prepare("UPDATE plan_activity SET summary = summary || ?1 WHERE id > ?2"));
    sign.bind(1, " \u00b7 " + origin_.client).bind(2, activity_mark_);
    DW_TRY(sign.run());
  }
  DW_ASSIGN_OR_RETURN(const Changeset set, recorder_->changeset());
  recorder_.reset();
  if (set.empty()) return {};
  const Gist gist = gist_of(*db_, set);
  const int64_t now = now_ts();
  DW_ASSIGN_OR_RETURN(auto insert, db_->prepare("INSERT INTO plan_journal (at, source, client, summary, kind, changes, "
                                                "changeset) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  insert.bind(1, now).bind(2, origin_.source).bind(3, origin_.client);
  insert.bind(4, summary_.empty() ? summary_of(gist) : summary_).bind(5, kind_).bind(6, gist.changes);
  if (int rc = sqlite3_bind_blob(insert.handle(), 7, set.data(), static_cast<int>(set.size()), SQLITE_STATIC);
      rc != SQLITE_OK) {
    return fail(db_->error_message());
  }
  DW_TRY(insert.run());
  entry = db_->last_insert_rowid();
  if (*entry % kFoldEvery == 0) DW_TRY(fold_journal(*db_, now));
  return {};
}

// ---- Reading ----

namespace {

// An entry stands undone when an undo took it back and no redo has undone that undo.
constexpr const char* kUndone = "j.undone";

}  // namespace

Result<std::vector<JournalEntry>> list_journal(Connection& db, std::optional<int64_t> limit) {
  DW_ASSIGN_OR_RETURN(auto statement,
                      db.prepare(std::string("SELECT j.id, j.at, j.source, j.client, j.summary, j.kind, j.changes, ") +
                                 kUndone + " AS undone FROM plan_journal j ORDER BY j.id DESC LIMIT ?1"));
  statement.bind(1, std::clamp(limit.value_or(kDefaultLimit), int64_t{1}, kMaxLimit));
  std::vector<JournalEntry> entries;
  DW_TRY(statement.each([&](sql::Row& row) {
    JournalEntry& entry = entries.emplace_back();
    entry.id = row.i64("id");
    entry.at = row.i64("at");
    entry.source = row.text("source");
    entry.client = row.text("client");
    entry.summary = row.text("summary");
    entry.kind = row.text("kind");
    entry.changes = row.i64("changes");
    entry.undone = row.i64("undone") != 0;
  }));
  return entries;
}

namespace {

// The changeset entry `id` recorded. Fails when the entry is not (or no longer) kept.
Result<Changeset> changeset_of(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT changeset FROM plan_journal WHERE id = ?1"));
  statement.bind(1, id);
  if (auto found = statement.one(); !found) {
    if (found.error() == sql::kNoRows) return fail("That change is no longer in the history.");
    return fail(std::move(found).error());
  }
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.handle(), 0));
  return Changeset(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement.handle(), 0)));
}

}  // namespace

Result<std::vector<std::string>> describe_entry(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto set, changeset_of(db, id));
  Titles titles(db);
  {
    Rows rows(set);
    while (rows.next()) titles.learn(rows);
  }
  std::vector<std::string> lines;
  Rows rows(set);
  while (rows.next()) {
    if (rows.table() != kActivityTable) lines.push_back(describe(db, rows, titles));
  }
  return lines;
}

// ---- Undo ----

namespace {

// A copy of a value that outlives the changeset it came from.
using Value = std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)>;

Value copy_of(sqlite3_value* value) { return Value(sqlite3_value_dup(value), &sqlite3_value_free); }

// The fields of an updated row that undo can put back when a later change touched others of
// its fields: made after the changeset is applied, if the user asks for the rest.
struct RowRest {
  std::string table;
  std::string key_column;
  Value key{nullptr, &sqlite3_value_free};
  std::vector<std::pair<std::string, Value>> fields;
};

std::string identifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

Status put_back(Connection& db, const RowRest& rest) {
  std::string sql = "UPDATE " + identifier(rest.table) + " SET ";
  for (size_t i = 0; i < rest.fields.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += identifier(rest.fields[i].first) + " = ?" + std::to_string(i + 1);
  }
  sql += " WHERE " + identifier(rest.key_column) + " = ?" + std::to_string(rest.fields.size() + 1);
  DW_ASSIGN_OR_RETURN(auto update, db.prepare(sql));
  for (size_t i = 0; i < rest.fields.size(); ++i) {
    sqlite3_bind_value(update.handle(), static_cast<int>(i + 1), rest.fields[i].second.get());
  }
  sqlite3_bind_value(update.handle(), static_cast<int>(rest.fields.size() + 1), rest.key.get());
  return update.run();
}

struct Applying {
  Connection* db = nullptr;
  Titles* titles = nullptr;
  int64_t entry = 0;
  std::vector<UndoConflict>* conflicts = nullptr;
  int64_t left = 0;  // rows left as they are
  std::vector<RowRest> rests;
  bool broken = false;  // a row would break a rule of the plan (a reference, a constraint)
};

int on_conflict(void* context, int type, sqlite3_changeset_iter* iter) {
  auto& applying = *static_cast<Applying*>(context);
  const char* table_name = nullptr;
  int columns = 0, op = 0, indirect = 0;
  sqlite3changeset_op(iter, &table_name, &columns, &op, &indirect);
  const std::string_view table(table_name ? table_name : "");
  if (type == SQLITE_CHANGESET_FOREIGN_KEY || type == SQLITE_CHANGESET_CONSTRAINT) {
    applying.broken = true;
    return SQLITE_CHANGESET_ABORT;
  }
  // The activity log is appended to by every change and trimmed by age: its lines are nobody's
  // fields, and one already gone needs no taking back.
  if (table == kActivityTable) return SQLITE_CHANGESET_OMIT;

  UndoConflict conflict;
  conflict.entry = applying.entry;
  if (type == SQLITE_CHANGESET_DATA) {
    const auto& names = columns_of(*applying.db, table);
    unsigned char* key_columns = nullptr;
    int key_count = 0;
    sqlite3changeset_pk(iter, &key_columns, &key_count);
    std::optional<std::string> field;
    RowRest rest;
    rest.table = std::string(table);
    for (int column = 0; column < columns && column < static_cast<int>(names.size()); ++column) {
      sqlite3_value* expected = nullptr;
      sqlite3_value* current = nullptr;
      sqlite3_value* wanted = nullptr;
      if (op == SQLITE_INSERT || sqlite3changeset_old(iter, column, &expected) != SQLITE_OK || !expected) continue;
      if (key_columns && column < key_count && key_columns[column]) {
        rest.key_column = names[column];
        rest.key = copy_of(expected);
        continue;
      }
      if (sqlite3changeset_conflict(iter, column, &current) != SQLITE_OK || !current) continue;
      const bool stands = same_value(expected, current) || bookkeeping(table, names[column]);
      if (op == SQLITE_UPDATE && stands && sqlite3changeset_new(iter, column, &wanted) == SQLITE_OK && wanted) {
        rest.fields.emplace_back(names[column], copy_of(wanted));
      }
      if (!stands && !field) field = names[column];
    }
    // Only what every change rewrites differs: the row is as this change left it.
    if (!field) return SQLITE_CHANGESET_REPLACE;
    conflict.field = *field;
    const bool more_than_bookkeeping = std::any_of(rest.fields.begin(), rest.fields.end(),
                                                   [&](const auto& f) { return !bookkeeping(table, f.first); });
    if (more_than_bookkeeping && rest.key) applying.rests.push_back(std::move(rest));
  } else if (type == SQLITE_CHANGESET_CONFLICT) {
    conflict.field = "id";  // a row with its key came back another way
  }
  // Names the row by what the change knew of it.
  const auto& names = columns_of(*applying.db, table);
  auto value = [&](const char* name) -> sqlite3_value* {
    const int column = column_index(names, name);
    if (column < 0 || column >= columns) return nullptr;
    sqlite3_value* v = nullptr;
    if (op != SQLITE_DELETE && sqlite3changeset_new(iter, column, &v) == SQLITE_OK && v) return v;
    if (op != SQLITE_INSERT && sqlite3changeset_old(iter, column, &v) == SQLITE_OK && v) return v;
    return nullptr;
  };
  if (table == "tasks") {
    conflict.task_id = integer_of(value("id"));
  } else {
    conflict.task_id = integer_of(value("task_id"));
  }
  if (conflict.task_id) {
    conflict.title = applying.titles->task(*conflict.task_id);
  } else if (auto title = text_of(value("title"))) {
    conflict.title = *title;
  } else if (auto body = text_of(value("body"))) {
    conflict.title = body->substr(0, body->find('\n')).substr(0, 80);
  } else {
    conflict.title = std::string(table);
  }
  conflict.table = std::string(table);
  applying.conflicts->push_back(std::move(conflict));
  ++applying.left;
  return SQLITE_CHANGESET_OMIT;
}

// The rows of a changeset beside the activity log.
int64_t rows_in(const Changeset& set) {
  int64_t count = 0;
  Rows rows(set);
  while (rows.next()) count += rows.table() != kActivityTable ? 1 : 0;
  return count;
}

std::string blocked_text(const std::vector<UndoConflict>& conflicts) {
  std::string text;
  std::set<std::pair<std::string, std::string>> said;
  for (const UndoConflict& conflict : conflicts) {
    if (!said.emplace(conflict.title, conflict.field).second) continue;
    if (!text.empty()) text += ' ';
    if (conflict.field.empty()) {
      text += in_quotes(conflict.title) + " has been deleted since.";
    } else {
      // The table is known to the conflict only through its field's words.
      text +=
          in_quotes(conflict.title) + " was changed again since (" + field_words(conflict.table, conflict.field) + ").";
    }
  }
  return text;
}

struct Standing {
  int64_t id = 0;
  std::string summary;
};

// The entries among `ids` that stand (are not undone), newest first.
Result<std::vector<Standing>> standing_entries(Connection& db, const std::vector<int64_t>& ids) {
  DW_ASSIGN_OR_RETURN(auto statement,
                      db.prepare(std::string("SELECT j.id, j.summary FROM plan_journal j WHERE j.id = ?1 "
                                             "AND NOT ") +
                                 kUndone));
  std::vector<Standing> found;
  for (int64_t id : std::set<int64_t>(ids.begin(), ids.end())) {
    statement.reset();
    statement.bind(1, id);
    DW_TRY(statement.each([&](sql::Row& row) { found.push_back({row.i64("id"), row.text("summary")}); }));
  }
  std::sort(found.begin(), found.end(), [](const Standing& a, const Standing& b) { return a.id > b.id; });
  return found;
}

Result<std::optional<Standing>> newest(Connection& db, const std::string& sql, std::string_view source) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare(sql));
  statement.bind(1, source);
  std::optional<Standing> found;
  DW_TRY(statement.each([&](sql::Row& row) { found = Standing{row.i64("id"), row.text("summary")}; }));
  return found;
}

// The entries an undo or redo took back.
Result<std::vector<int64_t>> taken_back_by(Connection& db, int64_t id) {
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT takes_back FROM plan_journal WHERE id = ?1"));
  statement.bind(1, id);
  std::vector<int64_t> ids;
  DW_TRY(statement.each([&](sql::Row& row) {
    const std::string list = row.text("takes_back");
    for (size_t start = 0; start < list.size();) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      int64_t id = 0;
      if (std::from_chars(list.data() + start, list.data() + end, id).ec == std::errc()) ids.push_back(id);
      start = end + 1;
    }
  }));
  return ids;
}

// Marks `ids` as taken back. What each of them had taken back is in effect again, what those
// had taken back is taken back again, and so on down the chain of undos and redos.
Status mark_taken_back(Connection& db, const std::vector<int64_t>& ids) {
  DW_ASSIGN_OR_RETURN(auto mark, db.prepare("UPDATE plan_journal SET undone = ?1 WHERE id = ?2"));
  std::vector<std::pair<int64_t, bool>> pending;
  pending.reserve(ids.size());
  for (int64_t id : ids) pending.emplace_back(id, true);
  while (!pending.empty()) {
    const auto [id, undone] = pending.back();
    pending.pop_back();
    mark.reset();
    mark.bind(1, undone ? 1 : 0).bind(2, id);
    DW_TRY(mark.run());
    DW_ASSIGN_OR_RETURN(auto below, taken_back_by(db, id));
    for (int64_t next : below) pending.emplace_back(next, !undone);
  }
  return {};
}

// Applies the entries' changesets inverted, newest first, as change `change`, and records it.
Result<UndoOutcome> take_back(Connection& db, Change& change, const std::vector<Standing>& entries, bool skip_conflicts,
                              std::string kind, std::string summary) {
  UndoOutcome outcome;
  Titles titles(db);
  int64_t applied = 0;
  for (const Standing& entry : entries) {
    DW_ASSIGN_OR_RETURN(auto set, changeset_of(db, entry.id));
    {
      Rows rows(set);
      while (rows.next()) titles.learn(rows);
    }
    applied += rows_in(set);
    int size = 0;
    void* inverted = nullptr;
    if (int rc = sqlite3changeset_invert(static_cast<int>(set.size()), const_cast<char*>(set.data()), &size, &inverted);
        rc != SQLITE_OK) {
      return fail("Couldn't undo: " + sql::error_text(rc));
    }
    Freed<void> owned(inverted, &sqlite3_free);
    Applying applying;
    applying.db = &db;
    applying.titles = &titles;
    applying.entry = entry.id;
    applying.conflicts = &outcome.conflicts;
    const int rc = sqlite3changeset_apply(db.handle(), size, inverted, nullptr, on_conflict, &applying);
    if (applying.broken)
      return fail("Couldn't undo " + in_quotes(entry.summary) + ": it would leave the plan inconsistent.");
    if (rc != SQLITE_OK) return fail("Couldn't undo: " + db.error_message());
    applied -= applying.left;
    if (skip_conflicts) {
      for (const RowRest& rest : applying.rests) DW_TRY(put_back(db, rest));
      applied += static_cast<int64_t>(applying.rests.size());
    }
  }
  if (!outcome.conflicts.empty()) {
    outcome.blocked = blocked_text(outcome.conflicts);
    if (!skip_conflicts) return outcome;
    // The rows that stand in the way are all there was.
    if (applied <= 0) return fail(*outcome.blocked);
  }
  DW_TRY(log(db, std::nullopt, summary));
  change.record_as(std::move(kind), summary);
  std::vector<int64_t> ids;
  ids.reserve(entries.size());
  for (const Standing& entry : entries) ids.push_back(entry.id);
  DW_ASSIGN_OR_RETURN(auto recorded, change.commit([&](int64_t undo_entry) -> Status {
    std::string list;
    for (int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    DW_ASSIGN_OR_RETURN(auto record, db.prepare("UPDATE plan_journal SET takes_back = ?1 WHERE id = ?2"));
    record.bind(1, list).bind(2, undo_entry);
    DW_TRY(record.run());
    return mark_taken_back(db, ids);
  }));
  (void)recorded;
  outcome.undone = std::move(ids);
  outcome.summary = std::move(summary);
  return outcome;
}

std::string undo_summary(const std::vector<Standing>& entries) {
  if (entries.size() == 1) return "Undid " + in_quotes(entries.front().summary);
  return "Undid " + std::to_string(entries.size()) + " changes";
}

}  // namespace

Result<UndoOutcome> undo(Connection& db, const std::vector<int64_t>& ids, bool skip_conflicts, const Origin& by) {
  DW_ASSIGN_OR_RETURN(auto change, Change::begin(db, by));
  std::vector<Standing> entries;
  if (ids.empty()) {
    DW_ASSIGN_OR_RETURN(auto last,
                        newest(db,
                               std::string("SELECT j.id, j.summary FROM plan_journal j WHERE j.source = ?1 AND "
                                           "j.kind IN ('change', 'redo') AND NOT ") +
                                   kUndone + " ORDER BY j.id DESC LIMIT 1",
                               by.source));
    if (last) entries.push_back(*last);
  } else {
    DW_ASSIGN_OR_RETURN(entries, standing_entries(db, ids));
  }
  if (entries.empty()) return fail("Nothing to undo.");
  return take_back(db, change, entries, skip_conflicts, "undo", undo_summary(entries));
}

Result<UndoOutcome> redo(Connection& db, const Origin& by) {
  DW_ASSIGN_OR_RETURN(auto change, Change::begin(db, by));
  // The newest undo from here that stands, unless a change from here came after it.
  DW_ASSIGN_OR_RETURN(auto last,
                      newest(db,
                             std::string("SELECT j.id, j.summary FROM plan_journal j WHERE j.source = ?1 AND "
                                         "j.kind = 'undo' AND NOT ") +
                                 kUndone +
                                 " AND NOT EXISTS (SELECT 1 FROM plan_journal n WHERE n.source = ?1 AND "
                                 "n.kind = 'change' AND n.id > j.id) ORDER BY j.id DESC LIMIT 1",
                             by.source));
  if (!last) return fail("Nothing to redo.");
  std::string summary = last->summary;
  if (summary.starts_with("Undid ")) summary = "Redid " + summary.substr(6);
  auto outcome = take_back(db, change, {*last}, false, "redo", summary);
  if (outcome && outcome->blocked) return fail(*outcome->blocked);
  return outcome;
}

ordered_json to_json(const JournalEntry& entry) {
  return ordered_json{{"id", entry.id},         {"at", entry.at},           {"source", entry.source},
                      {"client", entry.client}, {"summary", entry.summary}, {"kind", entry.kind},
                      {"undone", entry.undone}, {"changes", entry.changes}};
}

ordered_json to_json(const UndoOutcome& outcome) {
  ordered_json conflicts = ordered_json::array();
  for (const UndoConflict& conflict : outcome.conflicts) {
    conflicts.push_back(ordered_json{{"entry", conflict.entry},
                                     {"task_id", conflict.task_id ? ordered_json(*conflict.task_id) : ordered_json()},
                                     {"title", conflict.title},
                                     {"field", conflict.field}});
  }
  return ordered_json{{"undone", outcome.undone},
                      {"summary", outcome.summary},
                      {"blocked", outcome.blocked ? ordered_json(*outcome.blocked) : ordered_json()},
                      {"conflicts", std::move(conflicts)}};
}

Status fold_journal(Connection& db, int64_t now) {
  DW_ASSIGN_OR_RETURN(auto fold, db.prepare("DELETE FROM plan_journal WHERE at < ?1 AND id <= (SELECT MAX(id) FROM "
                                            "plan_journal) - ?2"));
  fold.bind(1, now - kJournalDays * 86'400).bind(2, kKeptJournalEntries);
  return fold.run();
}

}  // namespace dayweaver::plan
