#pragma once
// Writing replies. Internal to mcp/.
//
// Replies are written as text straight from the values, never through the JSON library's
// dump: list_tasks answers with every open task twice over (as text and as structure).

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.h"

namespace dayweaver::mcp::detail {

// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}.
json error_reply(json id, int64_t code, std::string_view message);

// Appends `value` as compact JSON text: non-ASCII characters as they are, invalid UTF-8
// replaced by U+FFFD, object members in byte order of their keys. The same text as the JSON
// library's own dump, written several times faster.
void append_json(std::string& out, const json& value);

// Appends `text` as a JSON string, exactly as append_json writes a string value.
void append_json_string(std::string& out, std::string_view text);

// Appends, as a JSON string, the value of the compact JSON text `compact` (as append_json
// writes it) indented by two spaces per level: the JSON library's dump(2) of that value,
// made from the text in one pass.
void append_indented_string(std::string& out, std::string_view compact);

// Writes one JSON object into `out` member by member. Keys are the caller's own plain ASCII
// names, given in byte order (the order of every object the server writes); each key() is
// followed by exactly one value appended to the string it answers, which is `out`.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  std::string& key(std::string_view name) {
    out_ += first_ ? "\"" : ",\"";
    first_ = false;
    out_ += name;
    out_ += "\":";
    return out_;
  }
  void close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace dayweaver::mcp::detail
