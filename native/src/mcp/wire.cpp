// The JSON text the server writes.
#include <charconv>

#include "mcp/mcp.h"
#include "support/text.h"

namespace dayweaver::mcp {
namespace {

// Characters below U+0020, the quote and the backslash are escaped; everything else, non-ASCII
// included, is copied. Short escapes where JSON has them, else \u00xx in lower-case hex.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

bool valid_utf8(std::string_view s) {
  // Most text is ASCII: only the rest needs decoding.
  size_t ascii = 0;
  while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
  return ascii == s.size() || text::is_valid_utf8(s.substr(ascii));
}

void append_string(std::string& out, std::string_view s) {
  if (valid_utf8(s)) {
    append_escaped(out, s);
  } else {
    append_escaped(out, text::lossy_utf8(s));
  }
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_value(std::string& out, const json& value, int indent, int level) {
  auto newline = [&](int depth) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
  };
  switch (value.type()) {
    case json::value_t::object: {
      const auto& members = value.get_ref<const json::object_t&>();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) newline(level + 1);
        append_string(out, key);
        out += indent >= 0 ? ": " : ":";
        append_value(out, member, indent, level + 1);
      }
      if (indent >= 0) newline(level);
      out += '}';
      return;
    }
    case json::value_t::array: {
      const auto& elements = value.get_ref<const json::array_t&>();
      if (elements.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : elements) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) newline(level + 1);
        append_value(out, element, indent, level + 1);
      }
      if (indent >= 0) newline(level);
      out += ']';
      return;
    }
    case json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case json::value_t::number_integer:
      append_integer(out, value.get<int64_t>());
      return;
    case json::value_t::number_unsigned:
      append_integer(out, value.get<uint64_t>());
      return;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case json::value_t::null:
      out += "null";
      return;
    default:
      // Fractions (echoed ids) and anything rarer: the library's own shortest round-trip form.
      out += value.dump(-1, ' ', false, json::error_handler_t::replace);
      return;
  }
}

}  // namespace

void append_json(std::string& out, const json& value, int indent) { append_value(out, value, indent, 0); }

}  // namespace dayweaver::mcp
