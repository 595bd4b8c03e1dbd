/*
 * Runs SQL through SQLite's C API and hands failures back as values. A statement comes from the
 * connection's cache or is compiled, then is bound, stepped and read by column name through a Row,
 * and its destructor returns it to the cache. Bind and column errors are held until step() and
 * Row::status() report them. Transactions are plain SQL run on the same connection.
 */
#include "support/sqlite.h"

#include <sqlite3.h>

#include <map>
#include <utility>
#include <vector>

namespace dayweaver::sql {

// Prepared statements kept per connection, keyed by their SQL text. A statement in use is
// taken out of the cache, so the same SQL can be prepared twice at once (nested queries).
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  // Only idle statements are finalized here; one that was taken out belongs to its Statement.
  ~StatementCache() {
    for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
  }

  // Erasing the entry passes ownership to the caller, so no two Statements share one handle. Null
  // means the SQL has to be compiled.
  sqlite3_stmt* take(std::string_view sql) {
    auto it = idle_.find(sql);
    if (it == idle_.end()) return nullptr;
    sqlite3_stmt* stmt = it->second;
    idle_.erase(it);
    return stmt;
  }

  // Resetting ends the execution but keeps the bound values, so these are cleared separately;
  // otherwise the next user of the same SQL could run with old parameters.
  void give_back(std::string sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // A full cache evicts nothing: with 96 idle statements, the one coming back is finalized.
    if (idle_.size() >= kCapacity) {
      sqlite3_finalize(stmt);
      return;
    }
    idle_.emplace(std::move(sql), stmt);
  }

 private:
  static constexpr size_t kCapacity = 96;
  [[maybe_unused]] sqlite3* db_;
  // A multimap, because nested uses of the same SQL can give back several statements under one
  // key. `std::less<>` lets take() search by string_view without building a string.
  std::multimap<std::string, sqlite3_stmt*, std::less<>> idle_;
};

std::string error_text(int code) { return sqlite3_errstr(code); }

// ---- Connection ----

Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>(db)) {}

// The cache stays at its heap address when the connection moves, so the pointers held by live
// Statements remain valid.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old cache goes before its handle, as in the destructor: close_v2 keeps a connection
    // alive while unfinalized statements remain.
    cache_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Connection::~Connection() {
  cache_.reset();  // statements first: closing finalizes nothing on its own
  if (db_) sqlite3_close_v2(db_);
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  if (path.find('\0') != std::string::npos) return fail("path contains a nul byte");
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection connection(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) {
    // SQLite leaves the handle null when it could not allocate one, so the text has to come from
    // the code alone.
    if (raw == nullptr) return fail(error_text(rc));
    return fail(sqlite3_errmsg(raw));
  }
  // From here on result codes carry detail, such as which kind of constraint failed.
  sqlite3_extended_result_codes(raw, 1);
  return connection;
}

Status Connection::execute(std::string_view sql) {
  // sqlite3_exec reads up to a NUL, which a string_view does not promise, hence the copy.
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is SQLite's allocation, so it is copied before being freed.
    std::string error = message ? message : error_text(rc);
    sqlite3_free(message);
    return fail(std::move(error));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (sqlite3_stmt* cached = cache_->take(sql)) {
    return Statement(cached, db_, cache_.get(), std::string(sql));
  }
  sqlite3_stmt* stmt = nullptr;
  // The persistent flag tells SQLite the statement will be kept for long, as the cache does.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(sqlite3_errmsg(db_));
  }
  return Statement(stmt, db_, cache_.get(), std::string(sql));
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::string Connection::error_message() const { return sqlite3_errmsg(db_); }

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, sqlite3* db, StatementCache* home, std::string sql)
    : stmt_(stmt), db_(db), home_(home), sql_(std::move(sql)) {}

// The source's handle becomes null, so its destructor does nothing; otherwise one statement would
// enter the cache twice.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      db_(other.db_),
      home_(other.home_),
      sql_(std::move(other.sql_)),
      bind_error_(std::move(other.bind_error_)),
      columns_(std::move(other.columns_)),
      next_column_(other.next_column_) {}

Statement::~Statement() {
  if (!stmt_) return;
  if (home_) {
    home_->give_back(std::move(sql_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

namespace {
// Keeps the first failure only, and copies its text at once because a later call on the connection
// can replace it.
void note_bind(int rc, sqlite3* db, std::optional<std::string>& error) {
  if (rc != SQLITE_OK && !error) error = sqlite3_errmsg(db);
}
}  // namespace

Statement& Statement::bind(int index, int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value), db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  note_bind(sqlite3_bind_double(stmt_, index, value), db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // An empty view may have no data pointer, which SQLite would bind as NULL.
  const char* data = value.data() ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before step().
  // The explicit length keeps interior NULs.
  note_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  note_bind(sqlite3_bind_null(stmt_, index), db_, bind_error_);
  return *this;
}

Statement& Statement::bind(int index, std::optional<int64_t> value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}

Result<bool> Statement::step() {
  // After a failed bind the statement is not run at all, and step() repeats the error until
  // reset() clears it.
  if (bind_error_) return fail(*bind_error_);
  // Busy means between rows, where the names stay valid. On the first step of a run SQLite may
  // recompile the statement and free the names that `columns_` points at.
  if (!sqlite3_stmt_busy(stmt_)) columns_.clear();  // a new execution may follow a re-prepare
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  return fail(std::move(message));
}

Status Statement::run() {
  for (;;) {
    DW_ASSIGN_OR_RETURN(auto more, step());
    if (!more) break;
  }
  sqlite3_reset(stmt_);
  return {};
}

// Leaves the statement on its row, ready for row(); whether more rows follow is not checked.
Status Statement::one() {
  DW_ASSIGN_OR_RETURN(auto more, step());
  if (!more) return fail(kNoRows);
  return {};
}

// Bound values survive this, so a parameter that is not bound again keeps its previous value.
void Statement::reset() {
  sqlite3_reset(stmt_);
  bind_error_.reset();
  columns_.clear();
}

int Statement::column_index(std::string_view name) {
  if (columns_.empty()) {
    int count = sqlite3_column_count(stmt_);
    columns_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* column = sqlite3_column_name(stmt_, i);
      columns_.emplace_back(column ? column : "");
    }
    next_column_ = 0;
  }
  const size_t count = columns_.size();
  for (size_t k = 0; k < count; ++k) {
    // Wraps around: with columns a, b, c and a last hit on b, the search starts at 2, so c is
    // found at once and a next, at (2 + 1) % 3 = 0. Without columns the loop never runs.
    size_t i = (next_column_ + k) % count;
    if (columns_[i] == name) {
      next_column_ = i + 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// ---- Row ----

namespace {
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}
}  // namespace

// Answers the column's index, or -1 with `error_` set. Once an error is recorded every later read
// fails here, so the first one is what status() reports.
int Row::index_of(std::string_view column, int expected_type, bool allow_null, bool allow_integer) {
  if (error_) return -1;
  int index = statement_.column_index(column);
  if (index < 0) {
    error_ = "Invalid column name: " + std::string(column);
    return -1;
  }
  int type = sqlite3_column_type(statement_.stmt_, index);
  if (type == expected_type || (type == SQLITE_NULL && allow_null) || (type == SQLITE_INTEGER && allow_integer)) {
    return index;
  }
  error_ = "Invalid column type " + std::string(type_name(type)) + " at index: " + std::to_string(index) +
           ", name: " + std::string(column);
  return -1;
}

int64_t Row::i64(std::string_view column) {
  int index = index_of(column, SQLITE_INTEGER, false, false);
  return index < 0 ? 0 : sqlite3_column_int64(statement_.stmt_, index);
}

// A stored NULL and a failed read both answer nullopt; status() tells them apart.
std::optional<int64_t> Row::opt_i64(std::string_view column) {
  int index = index_of(column, SQLITE_INTEGER, true, false);
  if (index < 0 || sqlite3_column_type(statement_.stmt_, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(statement_.stmt_, index);
}

double Row::f64(std::string_view column) {
  // Integers are accepted too, so a stored 3 reads as 3.0 instead of being a type error.
  int index = index_of(column, SQLITE_FLOAT, false, true);
  return index < 0 ? 0.0 : sqlite3_column_double(statement_.stmt_, index);
}

std::string Row::text(std::string_view column) {
  int index = index_of(column, SQLITE_TEXT, false, false);
  if (index < 0) return {};
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.stmt_, index));
  // The length is asked for after the text, so it counts the bytes of the UTF-8 form just fetched,
  // interior NULs included.
  return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(statement_.stmt_, index))) : std::string();
}

std::optional<std::string> Row::opt_text(std::string_view column) {
  int index = index_of(column, SQLITE_TEXT, true, false);
  if (index < 0 || sqlite3_column_type(statement_.stmt_, index) == SQLITE_NULL) return std::nullopt;
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.stmt_, index));
  return std::string(data, static_cast<size_t>(sqlite3_column_bytes(statement_.stmt_, index)));
}

Status Row::status() const {
  if (error_) return fail(*error_);
  return {};
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& db, Kind kind) {
  // Immediate takes the write lock now; a deferred transaction takes its locks when its statements
  // first need them.
  DW_TRY(db.execute(kind == Kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN"));
  return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
  // A destructor has nobody to report to, so the result is dropped.
  if (open_) (void)db_->execute("ROLLBACK");
}

Status Transaction::commit() {
  DW_TRY(db_->execute("COMMIT"));
  // Reached only after COMMIT succeeded; a failed one leaves the guard open, so destruction still
  // rolls back.
  open_ = false;
  return {};
}

}  // namespace dayweaver::sql
