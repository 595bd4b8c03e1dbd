#pragma once
// JSON types and strict readers shared by the command table, the MCP tools and the records.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace dayweaver {

using json = nlohmann::json;
// Records that cross the bridge keep their keys in a fixed order.
using ordered_json = nlohmann::ordered_json;

// A JSON integer that fits a signed 64-bit value; floats (1.0 included), strings, booleans
// and integers beyond 64 bits answer nothing.
template <class Json>
std::optional<int64_t> strict_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.template get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.template get<int64_t>();
  return std::nullopt;
}

}  // namespace dayweaver
