// Settings kept in the plan file by key.
#include "plan/plan.h"

namespace dayweaver::plan {

Result<std::optional<std::string>> meta_value(Connection& db, std::string_view key) {
  DW_ASSIGN_OR_RETURN(auto query, db.prepare("SELECT value FROM plan_meta WHERE key = ?1"));
  query.bind(1, key);
  DW_ASSIGN_OR_RETURN(auto found, query.step());
  // A key that was never set gives an empty optional, which callers can tell apart from a stored
  // empty string.
  if (!found) return std::optional<std::string>();
  sql::Row row = query.row();
  std::string value = row.text("value");
  // Reading a column returns a plain value, so a failed read shows only in the row's status,
  // checked before the value goes out.
  DW_TRY(row.status());
  return std::optional<std::string>(std::move(value));
}

Status set_meta_value(Connection& db, std::string_view key, std::string_view value) {
  DW_ASSIGN_OR_RETURN(auto upsert, db.prepare("INSERT INTO plan_meta (key, value) VALUES (?1, ?2) "
                                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  upsert.bind(1, key).bind(2, value);
  return upsert.run();
}

}  // namespace dayweaver::plan
