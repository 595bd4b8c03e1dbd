#pragma once
// JSON types and strict readers shared by the command table, the MCP tools and the records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Builds a value like the library's own parser, but keeps the reader's description of a fault
// instead of throwing it, and stops past kMaxJsonDepth. A parser for one text.
template <class Json>
class BoundedJsonParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  explicit BoundedJsonParser(Json& root) : Base(root, false) {}

  bool start_object(std::size_t size) { return deeper() && Base::start_object(size); }
  bool start_array(std::size_t size) { return deeper() && Base::start_array(size); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& fault) {
    // The library prefixes its texts with an internal tag ("[json.exception.parse_error.101] ").
    std::string_view what = fault.what();
    if (what.starts_with('[')) {
      if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    error_ = std::string(what);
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

 private:
  bool deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    error_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " arrays or objects";
    return false;
  }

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
