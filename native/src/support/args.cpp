/*
 * Looks up arguments by key and checks their JSON type, with every error text built by invalid.
 * For a required argument a missing key is an error and null goes on to the type check, where
 * there is one; the optional getters answer an empty optional for both. The name, caller and
 * object are held by view and reference, so they must outlive the Args.
 */
#include "support/args.h"

namespace dayweaver {

// Arguments that are not an object read as having no keys: required getters then report a missing
// key and optional ones answer empty. The pointer leads into object_.
const json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for " + std::string(caller_) + " `" + std::string(name_) +
         "`: " + std::string(detail);
}

// With caller "tool", name "t" and key "id" the detail reads "tool t missing required key id",
// following the lead that invalid adds.
std::string Args::missing(std::string_view key) const {
  return invalid(key, std::string(caller_) + " " + std::string(name_) + " missing required key " + std::string(key));
}

std::string Args::wrong_type(std::string_view key, const json& value, std::string_view expected) const {
  return invalid(key, "invalid type: " + json_kind(value) + ", expected " + std::string(expected));
}

Result<int64_t> Args::integer(std::string_view key) const {
  const json* value = find(key);
  if (!value) return fail(missing(key));
  auto number = strict_i64(*value);
  if (!number) return fail(wrong_type(key, *value, "i64"));
  return *number;
}

Result<std::optional<int64_t>> Args::optional_integer(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<int64_t>();
  auto number = strict_i64(*value);
  if (!number) return fail(wrong_type(key, *value, "i64"));
  return std::optional<int64_t>(*number);
}

Result<std::string> Args::string(std::string_view key) const {
  const json* value = find(key);
  if (!value) return fail(missing(key));
  if (!value->is_string()) return fail(wrong_type(key, *value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(wrong_type(key, *value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

// Absent and null look the same to the caller; value tells them apart.
Result<std::optional<json>> Args::optional_value(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<json>();
  return std::optional<json>(*value);
}

Result<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<bool>();
  if (!value->is_boolean()) return fail(wrong_type(key, *value, "a boolean"));
  return std::optional<bool>(value->get<bool>());
}

Result<json> Args::value(std::string_view key) const {
  const json* value = find(key);
  if (!value) return fail(missing(key));
  return *value;
}

}  // namespace dayweaver
