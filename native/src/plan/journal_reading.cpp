// The journal's entries as a whole, for sending this computer's changes to the others.
#include <sqlite3.h>

#include "plan/journal.h"

namespace dayweaver::plan {

Result<std::vector<RecordedChange>> changes_after(Connection& db, int64_t after, std::string_view except_source) {
  // The bound is strict, so a caller that passes the last id it has handled gets no entry twice:
  // after 7, the first candidate is 8.
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT id, source, summary, changeset FROM plan_journal "
                                                 "WHERE id > ?1 AND source != ?2 ORDER BY id"));
  statement.bind(1, after).bind(2, except_source);
  std::vector<RecordedChange> changes;
  DW_TRY(statement.each([&](sql::Row& row) {
    RecordedChange& change = changes.emplace_back();
    change.id = row.i64("id");
    change.source = row.text("source");
    change.summary = row.text("summary");
    // Index 3 is changeset's place in the SELECT list, so reordering the columns means changing it
    // here too. The pointer holds only until the next step, hence the copy below.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.handle(), 3));
    // SQLite gives a null pointer for a zero-length blob; the length is then 0 and the changeset
    // stays empty.
    change.changeset.assign(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement.handle(), 3)));
  }));
  return changes;
}

Result<int64_t> newest_entry(Connection& db) {
  // MAX over an empty table still yields one row, holding NULL, which COALESCE turns into 0.
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT COALESCE(MAX(id), 0) AS newest FROM plan_journal"));
  DW_TRY(statement.one());
  sql::Row row = statement.row();
  const int64_t newest = row.i64("newest");
  DW_TRY(row.status());
  return newest;
}

}  // namespace dayweaver::plan
