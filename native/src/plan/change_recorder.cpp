#include "plan/change_recorder.h"

#include <cstring>
#include <map>
#include <mutex>

namespace dayweaver::plan::detail {
namespace {

// ---- The session format's fields ----

void put_varint(std::string& out, uint64_t value) {
  // SQLite's varint: big-endian groups of seven bits, the high bit set on all but the last.
  // Lengths never reach the nine-byte form.
  char groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<char>(value & 0x7f);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<char>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void put_u64(std::string& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Appends one field: its type byte, then the value (eight big-endian bytes for numbers, a
// length and the bytes for text and blobs).
void put_field(std::string& out, sqlite3_value* value) {
  const int type = sqlite3_value_type(value);
  out.push_back(static_cast<char>(type));
  switch (type) {
    case SQLITE_INTEGER: put_u64(out, static_cast<uint64_t>(sqlite3_value_int64(value))); break;
    case SQLITE_FLOAT: {
      const double real = sqlite3_value_double(value);
      uint64_t bits = 0;
      std::memcpy(&bits, &real, sizeof bits);
      put_u64(out, bits);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* bytes =
          type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
      const int size = sqlite3_value_bytes(value);
      put_varint(out, static_cast<uint64_t>(size));
      if (size > 0) out.append(static_cast<const char*>(bytes), static_cast<size_t>(size));
      break;
    }
    default: break;  // NULL: the type byte alone
  }
}

std::string field_of(sqlite3_value* value) {
  std::string field;
  put_field(field, value);
  return field;
}

constexpr char kUndefined = 0;
constexpr char kTableHeader = 'T';

// ---- What the recorder knows of each table, for the life of the process ----

struct Shape {
  std::vector<bool> primary_key;  // per column
  bool keyed = false;             // has a primary key at all
};

Result<Shape> shape_of(sql::Connection& db, const std::string& table, int columns) {
  static std::mutex mutex;
  static std::map<std::string, Shape, std::less<>> known;
  std::lock_guard lock(mutex);
  if (auto it = known.find(table); it != known.end() && std::ssize(it->second.primary_key) == columns) {
    return it->second;
  }
  Shape shape;
  DW_ASSIGN_OR_RETURN(auto info, db.prepare("SELECT pk FROM pragma_table_info(?1) ORDER BY cid"));
  info.bind(1, table);
  DW_TRY(info.each([&](sql::Row& row) {
    const bool key = row.i64("pk") > 0;
    shape.primary_key.push_back(key);
    shape.keyed = shape.keyed || key;
  }));
  // A table changed under the recorder (a column added in the same transaction) is told
  // rather than recorded wrongly.
  if (std::ssize(shape.primary_key) != columns) return fail("The table " + table + " changed while it was written.");
  known.insert_or_assign(table, shape);
  return shape;
}

std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

}  // namespace

ChangeRecorder::ChangeRecorder(sql::Connection& db, Filter tracked) : db_(db), tracked_(tracked) {
  sqlite3_preupdate_hook(db_.handle(), &ChangeRecorder::on_preupdate, this);
}

ChangeRecorder::~ChangeRecorder() { sqlite3_preupdate_hook(db_.handle(), nullptr, nullptr); }

void ChangeRecorder::on_preupdate(void* self, sqlite3* db, int op, const char* schema, const char* table,
                                  sqlite3_int64 key1, sqlite3_int64 key2) {
  auto& recorder = *static_cast<ChangeRecorder*>(self);
  if (std::strcmp(schema, "main") != 0 || !recorder.tracked_(table)) return;
  Table& changed = recorder.table_named(table, sqlite3_preupdate_count(db));
  if (op == SQLITE_INSERT) {
    recorder.touch(changed, key2, false);
    return;
  }
  // An update or a delete: the row's values before its first change are kept.
  if (!changed.index.contains(key1)) {
    Row row{key1, true, {}};
    row.before.reserve(static_cast<size_t>(changed.columns));
    for (int column = 0; column < changed.columns; ++column) {
      sqlite3_value* value = nullptr;
      if (sqlite3_preupdate_old(db, column, &value) != SQLITE_OK || !value) {
        if (recorder.error_.empty()) recorder.error_ = sqlite3_errmsg(db);
        return;
      }
      row.before.push_back(field_of(value));
    }
    changed.index.emplace(key1, changed.rows.size());
    changed.rows.push_back(std::move(row));
  }
  // An update that moves a row to another key leaves one key and fills another.
  if (op == SQLITE_UPDATE && key2 != key1) recorder.touch(changed, key2, false);
}

ChangeRecorder::Table& ChangeRecorder::table_named(const char* name, int columns) {
  for (Table& table : tables_) {
    if (table.name == name) return table;
  }
  Table& table = tables_.emplace_back();
  table.name = name;
  table.columns = columns;
  return table;
}

void ChangeRecorder::touch(Table& table, int64_t key, bool existed) {
  if (table.index.contains(key)) return;
  table.index.emplace(key, table.rows.size());
  table.rows.push_back(Row{key, existed, {}});
}

Result<std::string> ChangeRecorder::changeset() {
  if (!error_.empty()) return fail("Couldn't record the change: " + error_);
  std::string out;
  for (const Table& table : tables_) {
    DW_ASSIGN_OR_RETURN(const Shape shape, shape_of(db_, table.name, table.columns));
    if (!shape.keyed) continue;
    const size_t header_at = out.size();
    out.push_back(kTableHeader);
    put_varint(out, static_cast<uint64_t>(table.columns));
    for (bool key : shape.primary_key) out.push_back(key ? 1 : 0);
    out.append(table.name).push_back('\0');
    const size_t first_row_at = out.size();

    DW_ASSIGN_OR_RETURN(auto current, db_.prepare("SELECT * FROM " + quoted(table.name) + " WHERE rowid = ?1"));
    std::vector<std::string> now;
    for (const Row& row : table.rows) {
      current.reset();
      current.bind(1, row.key);
      DW_ASSIGN_OR_RETURN(const bool exists, current.step());
      if (!row.existed && !exists) continue;  // made and removed again
      sqlite3_stmt* values = current.handle();
      if (!row.existed) {
        out.push_back(static_cast<char>(SQLITE_INSERT));
        out.push_back(0);
        for (int column = 0; column < table.columns; ++column) put_field(out, sqlite3_column_value(values, column));
        continue;
      }
      if (!exists) {
        out.push_back(static_cast<char>(SQLITE_DELETE));
        out.push_back(0);
        for (const std::string& field : row.before) out += field;
        continue;
      }
      // Old values of the key and of what changed; new values of what changed only.
      now.clear();
      for (int column = 0; column < table.columns; ++column) {
        now.push_back(field_of(sqlite3_column_value(values, column)));
      }
      std::string before, after;
      bool changed = false;
      for (size_t column = 0; column < now.size(); ++column) {
        const bool differs = row.before[column] != now[column];
        changed = changed || differs;
        if (differs || shape.primary_key[column]) {
          before += row.before[column];
        } else {
          before.push_back(kUndefined);
        }
        if (differs) {
          after += now[column];
        } else {
          after.push_back(kUndefined);
        }
      }
      if (!changed) continue;
      out.push_back(static_cast<char>(SQLITE_UPDATE));
      out.push_back(0);
      out += before;
      out += after;
    }
    if (out.size() == first_row_at) out.resize(header_at);  // nothing left of this table
  }
  return out;
}

}  // namespace dayweaver::plan::detail
