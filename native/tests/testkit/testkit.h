#pragma once
// Shared test helpers: temporary folders, time-zone scopes and fresh plan databases.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/commands.h"
#include "plan/plan.h"
#include "support/clock.h"

namespace dayweaver::testkit {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets `TZ` for the life of the scope and restores the previous value after.
class ScopedTz {
 public:
  explicit ScopedTz(const std::string& zone);
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;
  ~ScopedTz();

 private:
  std::optional<std::string> previous_;
};

// Sets an environment variable for the life of the scope (unset when `value` is nothing).
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Every row of the plan's tables as text (each value as SQL's quote() writes it), table by
// table, leaving out the journal, the settings kept in the file, sync's bookkeeping and the
// activity log, which gains a line for an undo: what an undo must put back byte for byte.
std::string plan_rows(sql::Connection& db);

// The zones every local-time test runs under.
inline const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"};

// A plan database file in its own temporary folder, with the schema in place.
class TestDb {
  TempDir dir_;  // first: the members below live in it

 public:
  TestDb();
  std::string path;
  sql::Connection db;

  // A second, independent connection to the same file.
  sql::Connection another_connection() const;
  // The single integer answered by `query` (for checks in tests).
  int64_t count(const std::string& query);
};

// A fresh plan database behind the command table, called through the same entry the desktop
// bridge uses: arguments in, the command's JSON answer or error text out.
class TestApp {
 public:
  TestApp();
  TempDir dir;  // first: the database lives in it
  app::AppState state;

  app::CommandResult call(std::string_view name, const json& args = json::object()) {
    return app::dispatch(state, name, args);
  }
};

// Instant used as "now" by tests that freeze the clock: 2026-03-10 12:00:00 UTC.
inline constexpr int64_t kSomeNow = 1'773'144'000;

}  // namespace dayweaver::testkit
