#pragma once
// Writes that stamp a time. Internal to plan/.

#include <sqlite3.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "support/clock.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::plan::detail {

// Runs `write(now)` holding the database's write lock (BEGIN IMMEDIATE), with `now` read only
// once the lock is held. Read before, a writer that waited for another process's write would
// stamp a time earlier than that write: a timer started before the stop it follows, two runs
// of one timer overlapping. What `write` wrote is committed even when it then fails, as
// statements run one by one keep what they wrote. Inside a transaction already open (the
// routine pass, the import, an operation calling another) it runs as part of that one.
template <class F>
auto stamped_write(sql::Connection& db, F&& write) -> std::invoke_result_t<F&, int64_t> {
  if (!sqlite3_get_autocommit(db.handle())) return write(now_ts());
  DW_ASSIGN_OR_RETURN(auto transaction, sql::Transaction::begin(db, sql::Transaction::Kind::immediate));
  auto result = write(now_ts());
  if (auto committed = transaction.commit(); !committed && result) return fail(std::move(committed).error());
  return result;
}

}  // namespace dayweaver::plan::detail
