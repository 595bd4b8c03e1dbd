// The routines table.
#include "routines/routines.h"

namespace dayweaver::routines {
namespace {

constexpr const char* kRoutineTables = R"sql(
CREATE TABLE IF NOT EXISTS routines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  project TEXT NOT NULL DEFAULT '',
  priority TEXT NOT NULL DEFAULT 'normal',
  estimate_minutes INTEGER,
  days TEXT NOT NULL DEFAULT '1,2,3,4,5',
  remind_minute INTEGER,
  active INTEGER NOT NULL DEFAULT 1,
  last_run_on TEXT,
  created_at INTEGER NOT NULL,
  external_id TEXT UNIQUE
);
)sql";

}  // namespace

Status initialize(Connection& db) {
  // On a file that has the table, the statement is decided while it is prepared and writes
  // nothing: cheap enough for every start, and a table lost to damage is made again.
  return db.execute(kRoutineTables);
}

}  // namespace dayweaver::routines
