/*
 * Gives tests a throwaway folder, scoped environment changes and plan databases built inside such
 * a folder. The scope types save the old state on construction and put it back on destruction, so
 * nested scopes must end in reverse order. Setup failures become exceptions, so a test stops at
 * once instead of running on a half-built database.
 */
#include "testkit/testkit.h"

#include <cstdlib>
#include <stdexcept>

#include <sqlite3.h>

#include "routines/routines.h"
#include "support/local_time.h"
#include "sync/sync.h"

namespace dayweaver::testkit {
namespace {
std::optional<std::string> getenv_opt(const char* name) {
  // The value is copied because a later setenv or unsetenv may invalidate the pointer. An unset
  // variable stays distinct from an empty one, so restoring can unset it again.
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}
}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dayweaver-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restores owner access to the top folder in case a test took it away, which would block the
  // removal. Errors go to `ignored` because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedTz::ScopedTz(const std::string& zone) : previous_(getenv_opt("TZ")) {
  setenv("TZ", zone.c_str(), 1);
  local_time::reload_zone();
}

ScopedTz::~ScopedTz() {
  if (previous_) {
    setenv("TZ", previous_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  local_time::reload_zone();
}

// `previous_` is read through `name_`, so `name_` must stay declared first.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(getenv_opt(name_.c_str())) {
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {
sql::Connection must(Result<sql::Connection> connection) {
  if (!connection) throw std::runtime_error(connection.error());
  return std::move(*connection);
}
}  // namespace

// Members initialise in declaration order: the folder, then `path` inside it, then the connection
// that opens `path`.
TestDb::TestDb() : path(dir_.file(plan::kDatabaseFileName)), db(must(plan::open_connection(path))) {
  for (auto step : {plan::initialize, routines::initialize}) {
    if (auto ok = step(db); !ok) throw std::runtime_error(ok.error());
  }
}

TestApp::TestApp()
    : state(must(plan::open_plan(dir.file(plan::kDatabaseFileName), {routines::initialize, sync::initialize}))) {}

std::string plan_rows(sql::Connection& db) {
  std::vector<std::string> tables;
  auto names = db.prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'sync_%' "
      "AND name NOT IN ('plan_journal', 'plan_meta', 'plan_activity') ORDER BY name");
  if (!names) throw std::runtime_error(names.error());
  (void)names->each([&](sql::Row& row) { tables.push_back(row.text("name")); });
  // A table `t` with one row holding 7 and null gives "t:", then "7|NULL|" on the next line.
  std::string image;
  for (const std::string& table : tables) {
    image += table + ":\n";
    auto rows = db.prepare("SELECT * FROM " + table + " ORDER BY rowid");
    if (!rows) throw std::runtime_error(rows.error());
    sqlite3_stmt* statement = rows->handle();
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const unsigned char* text = sqlite3_column_text(statement, column);
        image += text ? reinterpret_cast<const char*>(text) : "NULL";
        image += '|';
      }
      image += '\n';
    }
    // Ends the read, so the statement holds no lock on the database.
    rows->reset();
  }
  return image;
}

sql::Connection TestDb::another_connection() const { return must(plan::open_connection(path)); }

int64_t TestDb::count(const std::string& query) {
  auto statement = db.prepare(query);
  if (!statement) throw std::runtime_error(statement.error());
  // An error and an empty result both throw. A null in the first column counts as 0.
  if (auto ok = statement->step(); !ok || !*ok) throw std::runtime_error("no row for: " + query);
  return sqlite3_column_int64(statement->handle(), 0);
}

}  // namespace dayweaver::testkit
