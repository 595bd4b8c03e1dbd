#pragma once
// Reads the arguments object of a window command or an MCP tool by exact key. A missing
// required argument or a value of the wrong JSON type is an error naming the argument and the
// command or tool; an optional argument may be missing or null. Keys not asked for are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace dayweaver {

class Args {
 public:
  // `caller` is what the errors call the reader of the arguments: "command" or "tool".
  Args(std::string_view name, const json& object, std::string_view caller = "command")
      : name_(name), caller_(caller), object_(object) {}

  Result<int64_t> integer(std::string_view key) const;
  Result<std::optional<int64_t>> optional_integer(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // Any JSON value, null included, as long as the key is present.
  Result<json> value(std::string_view key) const;
  // Any JSON value but null, if the key is present.
  Result<std::optional<json>> optional_value(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;

  // The argument error for `key`, for checks made by the caller on a value it read.
  std::string invalid(std::string_view key, std::string_view detail) const;

 private:
  const json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;
  std::string wrong_type(std::string_view key, const json& value, std::string_view expected) const;

  std::string_view name_;
  std::string_view caller_;
  const json& object_;
};

}  // namespace dayweaver
