#pragma once
// Records what one transaction changes in the plan's tables, as a changeset in SQLite's session
// format (read back with sqlite3changeset_start, inverted and applied by SQLite itself).
//
// SQLite's own session object does the same, but each new session looks up every table it
// meets and prepares its statements again, which cost more than the change it records. The
// recorder keeps its table knowledge for the life of the process and reads rows through the
// connection's statement cache. Like a session, it notes each row's values before its first
// change (from the pre-update hook) and reads the row as it stands when the changeset is made,
// so a statement rolled back within the transaction leaves no trace.
//
// Only rowid tables with a primary key are recorded (as a session would); every table of the
// plan is one.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::plan::detail {

class ChangeRecorder {
 public:
  using Filter = bool (*)(std::string_view table);

  // Starts recording the changes to the tables `tracked` accepts. One recorder at a time per
  // connection: it holds the connection's pre-update hook until it is destroyed.
  ChangeRecorder(sql::Connection& db, Filter tracked);
  ChangeRecorder(const ChangeRecorder&) = delete;
  ChangeRecorder& operator=(const ChangeRecorder&) = delete;
  ~ChangeRecorder();

  // The changeset of everything recorded, against the rows as they stand now; empty when the
  // rows are back as they were.
  Result<std::string> changeset();

 private:
  struct Row {
    int64_t key = 0;
    bool existed = false;             // the row was there before its first change
    std::vector<std::string> before;  // its fields then, serialized (when it existed)
  };
  struct Table {
    std::string name;
    int columns = 0;
    std::vector<Row> rows;
    std::unordered_map<int64_t, size_t> index;  // key -> position in rows
  };

  static void on_preupdate(void* self, sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 key1,
                           sqlite3_int64 key2);
  Table& table_named(const char* name, int columns);
  void touch(Table& table, int64_t key, bool existed);

  sql::Connection& db_;
  Filter tracked_;
  std::vector<Table> tables_;  // in the order first changed
  std::string error_;          // the first failure met inside the hook
};

}  // namespace dayweaver::plan::detail
