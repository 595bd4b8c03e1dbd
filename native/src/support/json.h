#pragma once
// JSON types and strict readers shared by the command table, the MCP tools and the records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.h"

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

// JSON from outside (an MCP line, the page, the AI service) is refused past this many nested
// arrays and objects: copying or writing such a value back recurses once per level, and a line
// of a million brackets must not overflow the stack.
inline constexpr int kMaxJsonDepth = 128;

// The library's description of a fault without the internal tag it starts with
// ("[json.exception.parse_error.101] "): the text a user is shown.
inline std::string_view without_library_tag(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return what;
}

// How error texts name the kind of a JSON value that is not what was wanted: "a string",
// "a boolean", "a number with a fraction or exponent", "an integer", "an integer beyond 64
// bits", "an array", "an object" or "null".
template <class Json>
std::string json_kind(const Json& value) {
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number_float()) return "a number with a fraction or exponent";
  if (value.is_number()) return strict_i64(value) ? "an integer" : "an integer beyond 64 bits";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "null";
}

// Builds a value as the library's own parser does (the last of repeated keys counts), but keeps
// the reader's description of a fault instead of throwing it, and stops past kMaxJsonDepth.
// A parser for one text. Readers with needs of their own (the MCP line reader keeps the text
// of a fractional id) derive from it and call these members from their overrides.
template <class Json>
class BoundedJsonParser : public nlohmann::json_sax<Json> {
  using Sax = nlohmann::json_sax<Json>;

 public:
  using typename Sax::binary_t;
  using typename Sax::number_float_t;
  using typename Sax::number_integer_t;
  using typename Sax::number_unsigned_t;
  using typename Sax::string_t;

  explicit BoundedJsonParser(Json& root) : root_(root) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(value); }
  bool binary(binary_t& value) override { return add(std::move(value)); }

  bool start_object(std::size_t) override {
    if (!deeper()) return false;
    open_.push_back(place(Json::value_t::object));
    return true;
  }
  bool key(string_t& name) override {
    member_ = &open_.back()->template get_ref<typename Json::object_t&>()[name];
    return true;
  }
  bool end_object() override { return close(); }

  bool start_array(std::size_t) override {
    if (!deeper()) return false;
    open_.push_back(place(Json::value_t::array));
    return true;
  }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) override {
    error_ = std::string(without_library_tag(fault.what()));
    return false;
  }

  // Parses all of `text` (nothing may follow the value) into the root; the error is the
  // reader's description of the fault.
  template <class Parser>
  static Status run(std::string_view text, Parser& parser) {
    if (Json::sax_parse(text, &parser, Json::input_format_t::json, true)) return {};
    return fail(parser.error());
  }

  const std::string& error() const { return error_; }

  // How deep the value being read is nested at this moment: 1 inside the outermost container.
  int depth() const { return depth_; }

  // Whether reading stopped because the value nests deeper than kMaxJsonDepth.
  bool too_deep() const { return depth_ > kMaxJsonDepth; }

 private:
  bool deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    error_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " arrays or objects";
    return false;
  }

  bool close() {
    --depth_;
    open_.pop_back();
    return true;
  }

  template <class Value>
  bool add(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }

  // Puts a value where the reader is: the root, the next element of the open array, or the
  // member of the open object whose key was read last. Answers where it now lives.
  template <class Value>
  Json* place(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    if (Json& container = *open_.back(); container.is_array()) {
      auto& elements = container.template get_ref<typename Json::array_t&>();
      elements.emplace_back(std::forward<Value>(value));
      return &elements.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }

  Json& root_;
  std::vector<Json*> open_;  // the arrays and objects being read, innermost last
  Json* member_ = nullptr;   // the member of the innermost object whose value comes next
  int depth_ = 0;
  std::string error_;
};

// One JSON text from outside as a value, or the reader's description of what is wrong with it.
template <class Json = json>
Result<Json> parse_bounded(std::string_view text) {
  Json value;
  BoundedJsonParser<Json> parser(value);
  DW_TRY(BoundedJsonParser<Json>::run(text, parser));
  return value;
}

}  // namespace dayweaver
