#pragma once
// A small owning layer over the SQLite C API.
//
// Ownership: a Connection owns its sqlite3 handle and a cache of prepared statements.
// A Statement borrows a prepared statement from that cache and gives it back (reset, bindings
// cleared) when it goes out of scope, so preparing the same SQL again is nearly free.
// A Statement must not outlive its Connection. Neither type is thread-safe: one thread uses a
// connection at a time (connections are opened without SQLite's own mutex).
//
// Errors are SQLite's own message texts. A single-row query that finds nothing answers
// "Query returned no rows".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dayweaver::sql {

inline constexpr const char* kNoRows = "Query returned no rows";

class StatementCache;
class Statement;

class Connection {
 public:
  // Opens `path` with the given sqlite3_open_v2 flags. The handle is owned before the
  // return code is looked at, so a failed open never leaks it.
  static Result<Connection> open(const std::string& path, int flags);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements that take no parameters (schema, pragmas).
  Status execute(std::string_view sql);
  // Prepares (or takes from the cache) one statement.
  Result<Statement> prepare(std::string_view sql);

  int64_t last_insert_rowid() const;
  int64_t changes() const;
  std::string error_message() const;
  sqlite3* handle() const { return db_; }

 private:
  Connection(sqlite3* db);
  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
};

// The current row of a Statement, read by column name. The first failing read (unknown
// column, or a value of the wrong type) is remembered; later reads answer defaults.
class Row {
 public:
  explicit Row(Statement& statement) : statement_(statement) {}

  int64_t i64(std::string_view column);
  std::optional<int64_t> opt_i64(std::string_view column);
  double f64(std::string_view column);
  std::string text(std::string_view column);
  std::optional<std::string> opt_text(std::string_view column);

  // The first error of this row's reads, if any.
  Status status() const;

 private:
  int index_of(std::string_view column, int expected_type, bool allow_null, bool allow_integer);
  Statement& statement_;
  std::optional<std::string> error_;
};

class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in the SQL text (?1, ?2, ...). A failed bind is
  // remembered and reported by the next step().
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::nullopt_t);
  Statement& bind(int index, std::optional<int64_t> value);
  Statement& bind(int index, const std::optional<std::string>& value);

  // Advances to the next row: true when a row is there, false when the statement is done.
  Result<bool> step();
  // Runs a statement that returns no rows (or whose rows are not wanted) to completion.
  Status run();
  // Steps to the single expected row; no row is the error "Query returned no rows".
  Status one();
  // Makes the statement ready to run again with new bindings.
  void reset();

  // Calls `read(row)` for each row until the statement is done. `read` returns nothing or a
  // Status; the first failing read (or failed column access) ends the loop with its error.
  template <class F>
  Status each(F&& read);

  Row row() { return Row(*this); }
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  friend class Row;
  Statement(sqlite3_stmt* stmt, sqlite3* db, StatementCache* home, std::string sql);
  int column_index(std::string_view name);

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  StatementCache* home_ = nullptr;
  std::string sql_;
  std::optional<std::string> bind_error_;
  // Column names of the current execution, looked up by name many times per row; rows are
  // usually read in column order, so the search starts after the last hit.
  std::vector<std::string_view> columns_;
  size_t next_column_ = 0;
};

template <class F>
Status Statement::each(F&& read) {
  for (;;) {
    auto more = step();
    if (!more) return fail(std::move(more).error());
    if (!*more) return {};
    Row row(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Row&>>) {
      read(row);
    } else {
      DW_TRY(read(row));
    }
    DW_TRY(row.status());
  }
}

// A transaction as a scope guard: rolled back on destruction unless committed.
class Transaction {
 public:
  enum class Kind { deferred, immediate };
  static Result<Transaction> begin(Connection& db, Kind kind = Kind::deferred);

  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_;
  bool open_ = true;
};

// Text of a SQLite result code, for errors that have no connection to ask.
std::string error_text(int code);

}  // namespace dayweaver::sql
