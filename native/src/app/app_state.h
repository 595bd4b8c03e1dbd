#pragma once
// The desktop commands' state: the plan connection behind a lock.
//
// Thread-safety: every use of the connection happens inside with_db(), under the lock, which the
// thread holding it may take again (a batch runs other commands inside its own change). An
// operation that throws (a bug) while holding the lock poisons it; from then on with_db()
// answers "poisoned lock: another task failed inside" without running anything, for the rest
// of the process.

#include <mutex>
#include <type_traits>
#include <utility>

#include "plan/journal.h"
#include "support/result.h"
#include "support/sqlite.h"
#include "support/worker.h"

namespace dayweaver::app {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";
// What SQLite answers a write on a read-only connection.
inline constexpr const char* kReadOnly = "attempt to write a readonly database";

class AppState {
 public:
  // Changes made through change() are journalled as coming from `origin`.
  explicit AppState(sql::Connection db, plan::Origin origin = plan::kFromWindow)
      : db_(std::move(db)), origin_(std::move(origin)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Makes the connection read-only for the rest of the process: from then on every command
  // that writes answers SQLite's "attempt to write a readonly database". For a damaged file.
  Status stop_writing() {
    return with_db([this](sql::Connection& db) -> Status {
      DW_TRY(db.execute("PRAGMA query_only = 1"));
      writing_stopped_ = true;
      return {};
    });
  }
  // Whether stop_writing() was called. Under the lock, inside with_db().
  bool writing_stopped() const { return writing_stopped_; }

  // The commands' work that answers later (the assistant's exchanges). Stopped and joined
  // before the window goes away at the latest.
  Crew& background() { return background_; }

  // Runs `op(connection)` under the lock and answers its Result unchanged.
  template <class F>
  auto with_db(F&& op) -> std::invoke_result_t<F&, sql::Connection&> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return fail(kPoisonedLock);
    try {
      return op(db_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Runs `op(connection)` under the lock as one journalled change: whole, or (when it fails)
  // not at all.
  template <class F>
  auto change(F&& op) -> std::invoke_result_t<F&, sql::Connection&> {
    return with_db([&](sql::Connection& db) { return plan::journalled(db, origin_, op); });
  }

  const plan::Origin& origin() const { return origin_; }

 private:
  std::recursive_mutex mutex_;
  bool poisoned_ = false;
  bool writing_stopped_ = false;
  sql::Connection db_;
  plan::Origin origin_;
  Crew background_;  // last: its work ends before the connection goes
};

}  // namespace dayweaver::app
