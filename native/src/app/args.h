#pragma once
// Reads a command's arguments object by exact key. A missing required argument or a value of
// the wrong JSON type is an error naming the argument and the command; an optional argument
// may be missing or null. Keys not asked for are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace dayweaver::app {

class Args {
 public:
  Args(std::string_view command, const json& object) : command_(command), object_(object) {}

  Result<int64_t> integer(std::string_view key) const;
  Result<std::optional<int64_t>> optional_integer(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // Any JSON value, null included, as long as the key is present.
  Result<json> value(std::string_view key) const;

  // The argument error for `key`, for checks made by the caller on a value it read.
  std::string invalid(std::string_view key, std::string_view detail) const;

  std::string_view command() const { return command_; }

 private:
  const json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;

  std::string_view command_;
  const json& object_;
};

}  // namespace dayweaver::app
