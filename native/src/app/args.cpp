/*
 * Typed lookups on one command's JSON arguments. The readers share `find`, which tells an absent
 * key from one holding null, then check the type where one is asked for and copy the value out.
 * Each failure text goes through `invalid`, so it names both the key and the command, with `found`
 * describing a value that did not fit.
 */
#include "app/args.h"

namespace dayweaver::app {
namespace {

// Floats are tested before `is_number`, which is true for them too: 2.5 reads "floating point
// `2.5`" and 3 reads "integer `3`".
std::string found(const json& value) {
  if (value.is_string()) return "string " + value.dump();
  if (value.is_boolean()) return "boolean `" + value.dump() + "`";
  if (value.is_number_float()) return "floating point `" + value.dump() + "`";
  if (value.is_number()) return "integer `" + value.dump() + "`";
  if (value.is_array()) return "sequence";
  if (value.is_object()) return "map";
  return "null";
}

}  // namespace

// Arguments that are no object, such as null, act as an object without keys. The pointer leads
// into the caller's JSON, so it lasts no longer than that does.
const json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(detail);
}

std::string Args::missing(std::string_view key) const {
  return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

Result<int64_t> Args::integer(std::string_view key) const {
  const json* value = find(key);
  if (!value) return fail(missing(key));
  auto number = strict_i64(*value);
  if (!number) return fail(invalid(key, "invalid type: " + found(*value) + ", expected i64"));
  return *number;
}

Result<std::optional<int64_t>> Args::optional_integer(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<int64_t>();
  auto number = strict_i64(*value);
  if (!number) return fail(invalid(key, "invalid type: " + found(*value) + ", expected i64"));
  return std::optional<int64_t>(*number);
}

Result<std::string> Args::string(std::string_view key) const {
  const json* value = find(key);
  if (!value) return fail(missing(key));
  // A key holding null got past the check above and fails here, as "invalid type: null, expected a
  // string".
  if (!value->is_string()) return fail(invalid(key, "invalid type: " + found(*value) + ", expected a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(invalid(key, "invalid type: " + found(*value) + ", expected a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<json> Args::value(std::string_view key) const {
  const json* value = find(key);
  if (!value) return fail(missing(key));
  return *value;
}

}  // namespace dayweaver::app
