// The JSON text the server writes.
#include <array>
#include <charconv>

#include "mcp/mcp.h"
#include "support/text.h"

namespace dayweaver::mcp {
namespace {

// Bytes a string cannot be copied through as they are: the ones JSON escapes (below U+0020,
// the quote, the backslash) and non-ASCII bytes, which must be checked as UTF-8 first.
constexpr std::array<bool, 256> kNotPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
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

// Writes one value. When `quoted`, the text goes out as the inside of a JSON string literal
// (what append_escaped would make of it), written in the same single pass.
class Writer {
 public:
  Writer(std::string& out, int indent, bool quoted) : out_(out), indent_(indent), quoted_(quoted) {}

  void value(const json& value, int level) {
    switch (value.type()) {
      case json::value_t::object: {
        const auto& members = value.get_ref<const json::object_t&>();
        if (members.empty()) {
          out_ += "{}";
          return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
          if (!first) out_ += ',';
          first = false;
          if (indent_ >= 0) newline(level + 1);
          string(key);
          out_ += indent_ >= 0 ? ": " : ":";
          this->value(member, level + 1);
        }
        if (indent_ >= 0) newline(level);
        out_ += '}';
        return;
      }
      case json::value_t::array: {
        const auto& elements = value.get_ref<const json::array_t&>();
        if (elements.empty()) {
          out_ += "[]";
          return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : elements) {
          if (!first) out_ += ',';
          first = false;
          if (indent_ >= 0) newline(level + 1);
          this->value(element, level + 1);
        }
        if (indent_ >= 0) newline(level);
        out_ += ']';
        return;
      }
      case json::value_t::string:
        string(value.get_ref<const std::string&>());
        return;
      case json::value_t::number_integer:
        append_integer(out_, value.get<int64_t>());
        return;
      case json::value_t::number_unsigned:
        append_integer(out_, value.get<uint64_t>());
        return;
      case json::value_t::boolean:
        out_ += value.get<bool>() ? "true" : "false";
        return;
      case json::value_t::null:
        out_ += "null";
        return;
      default:
        // Fractions (echoed ids) and anything rarer: the library's own shortest round-trip
        // form, which has nothing to escape.
        out_ += value.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
  }

 private:
  void newline(int depth) {
    out_ += quoted_ ? "\\n" : "\n";
    out_.append(static_cast<size_t>(indent_) * static_cast<size_t>(depth), ' ');
  }

  // Most strings (keys, dates, titles) are plain and copied as they are, escaped once or twice.
  void string(std::string_view s) {
    const char* quote = quoted_ ? "\\\"" : "\"";
    out_ += quote;
    if (first_not_plain(s) == std::string_view::npos) {
      out_ += s;
    } else {
      std::string valid;
      if (!text::is_valid_utf8(s)) s = valid = text::lossy_utf8(s);
      if (quoted_) {
        std::string once;
        append_escaped(once, s);
        append_escaped(out_, once);
      } else {
        append_escaped(out_, s);
      }
    }
    out_ += quote;
  }

  std::string& out_;
  const int indent_;
  const bool quoted_;
};

}  // namespace

void append_json(std::string& out, const json& value, int indent) { Writer(out, indent, false).value(value, 0); }

void append_json_string(std::string& out, const json& value, int indent) {
  out += '"';
  Writer(out, indent, true).value(value, 0);
  out += '"';
}

}  // namespace dayweaver::mcp
