#pragma once
// What the sync module keeps beside the plan: this computer's identity and clock, the stamps of
// rows and fields, and how far each other computer's files are applied. Only the sync sources
// use it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::sync::detail {

using sql::Connection;

// A stamp: the hybrid logical clock's value and the computer that made it, compared in that
// order. {0, ""} is the stamp of everything older than syncing.
struct Stamp {
  int64_t at = 0;
  std::string by;
  auto operator<=>(const Stamp&) const = default;
};

// The tables a change file may name; every other table is the file's own bookkeeping.
const std::vector<std::string>& synced_tables();
bool is_synced(std::string_view table);
// A name quoted for SQL text; used only with names checked against the plan's schema.
std::string identifier(std::string_view name);

std::optional<std::string> state_value(Connection& db, std::string_view key);
Status set_state(Connection& db, std::string_view key, std::string_view value);

// The clock: the next stamp for a change made here, and taking in a stamp seen from elsewhere.
Result<int64_t> next_stamp(Connection& db, int64_t now_ms);
Status witness(Connection& db, int64_t at);

// Binds a JSON value (null, integer, float or text) to `index` of `statement`.
void bind_json(sql::Statement& statement, int index, const json& value);

}  // namespace dayweaver::sync::detail
