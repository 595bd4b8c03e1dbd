// The JSON text the server writes.
#include <array>
#include <charconv>
#include <cstring>

#include "mcp/wire.h"
#include "support/text.h"

namespace dayweaver::mcp::detail {
namespace {

// Bytes a string cannot be copied through as they are: the ones JSON escapes (below U+0020,
// the quote, the backslash) and non-ASCII bytes, which must be checked as UTF-8 first.
constexpr std::array<bool, 256> kNotPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
  return table;
}();

// Bytes of compact JSON text that end a run of a number or literal.
constexpr std::array<bool, 256> kStructure = [] {
  std::array<bool, 256> table{};
  for (char c : std::string_view("{}[],:\"")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

size_t first_not_plain(std::string_view s, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    if (kNotPlain[static_cast<unsigned char>(s[i])]) return i;
  }
  return std::string_view::npos;
}

// Characters below U+0020, the quote and the backslash are escaped; everything else, non-ASCII
// included, is copied. Short escapes where JSON has them, else \u00xx in lower-case hex.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  size_t run = 0;
  for (size_t i = first_not_plain(s); i < s.size(); i = first_not_plain(s, i + 1)) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) continue;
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
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value.get_ref<const json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case json::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); return;
    case json::value_t::number_integer: append_integer(out, value.get<int64_t>()); return;
    case json::value_t::number_unsigned: append_integer(out, value.get<uint64_t>()); return;
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case json::value_t::null: out += "null"; return;
    default:
      // Fractions (echoed ids) and anything rarer: the library's own shortest round-trip form.
      out += value.dump(-1, ' ', false, json::error_handler_t::replace);
      return;
  }
}

}  // namespace

json error_reply(json id, int64_t code, std::string_view message) {
  return json{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", {{"code", code}, {"message", message}}}};
}

void append_json(std::string& out, const json& value) { append_value(out, value); }

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Most strings (keys, dates, titles) are plain and copied as they are.
  if (first_not_plain(text) == std::string_view::npos) {
    out += text;
  } else if (text::is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, text::lossy_utf8(text));
  }
  out += '"';
}

void append_indented_string(std::string& out, std::string_view compact) {
  constexpr size_t kIndent = 2;
  const char* const end = compact.data() + compact.size();
  size_t depth = 0;
  auto new_line = [&] {
    out += "\\n";
    out.append(depth * kIndent, ' ');
  };
  out += '"';
  // Numbers and literals are copied in runs; structure and strings end a run.
  const char* run = compact.data();
  for (const char* p = run; p < end;) {
    const char c = *p;
    if (!kStructure[static_cast<unsigned char>(c)]) {
      ++p;
      continue;
    }
    out.append(run, p);
    ++p;
    switch (c) {
      case '{':
      case '[':
        out += c;
        // An empty object or array stays on its line.
        if (p < end && (*p == '}' || *p == ']')) {
          out += *p++;
        } else {
          ++depth;
          new_line();
        }
        break;
      case '}':
      case ']':
        --depth;
        new_line();
        out += c;
        break;
      case ',':
        out += ',';
        new_line();
        break;
      case ':': out += ": "; break;
      default: {
        // A string, escaped once already: its backslashes and quotes are escaped again. In
        // the compact text a quote inside a string always follows a backslash.
        out += "\\\"";
        for (;;) {
          const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
          if (!quote) quote = end;
          const char* escape = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(quote - p)));
          const char* stop = escape ? escape : quote;
          out.append(p, stop);
          p = stop;
          if (p + 1 >= end || *p == '"') break;
          // The escape's backslash, escaped, then the escaped character, escaped if need be.
          const char escaped = p[1];
          out += "\\\\";
          if (escaped == '"' || escaped == '\\') out += '\\';
          out += escaped;
          p += 2;
        }
        out += "\\\"";
        if (p < end) ++p;  // the closing quote
        break;
      }
    }
    run = p;
  }
  out.append(run, end);
  out += '"';
}

}  // namespace dayweaver::mcp::detail
