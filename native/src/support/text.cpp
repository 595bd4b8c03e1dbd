/*
 * Handles UTF-8 text by whole characters: trimming, counting, cutting, checking and repairing it,
 * and also words a length of time. One strict decoder underlies trimming, checking and repair,
 * while counting and cutting only look for bytes that are not continuation bytes, and so rely on
 * valid input. The functions that return views point into the caller's text.
 */
#include "support/text.h"

#include <cstdint>

namespace dayweaver::text {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the well-formed sequence starting at `i`, or 0 with `bad` set to the length of
// the maximal ill-formed subpart to replace.
size_t decode(std::string_view s, size_t i, char32_t& out, size_t& bad) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t need;
  char32_t value;
  // Limits for the second byte, narrowed below for some lead bytes: E0 and F0 would otherwise
  // allow overlong forms, ED surrogates, and F4 values above 10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      // The offending byte is not counted: in E2 82 41, `bad` is 2 and 41 is decoded afresh.
      bad = k;
      return 0;
    }
    unsigned char b = byte(i + k);
    if (b < lo || b > hi) {
      bad = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
    // Each byte adds six bits: E2 82 AC goes 2, 82, 20AC (hex).
    value = (value << 6) | (b & 0x3F);
  }
  out = value;
  return need + 1;
}

// Start of the scalar value that ends just before `end` in valid UTF-8.
size_t previous_start(std::string_view s, size_t end) {
  // Needs `end` above 0, which trim()'s loop condition ensures.
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t c;
    size_t bad;
    size_t len = decode(s, begin, c, bad);
    if (len == 0 || !is_white_space(c)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = previous_start(s, end);
    char32_t c;
    size_t bad;
    size_t len = decode(s, start, c, bad);
    // A length mismatch means ill-formed bytes at the end, which are kept.
    if (len != end - start || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (unsigned char b : s) n += (b & 0xC0) != 0x80;
  return n;
}

// The cut falls between characters: two characters of "héllo" are three bytes.
std::string_view first_chars(std::string_view s, size_t n) {
  if (s.size() <= n) return s;  // never more characters than bytes
  size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return s.substr(0, i);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    size_t bad;
    size_t len = decode(bytes, i, c, bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      // U+FFFD in UTF-8, one for each ill-formed piece.
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    size_t bad;
    size_t len = decode(bytes, i, c, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

// Seconds are dropped, not rounded: 3725 gives "1h 2m", 7200 "2h", 59 "<1m", and zero or less
// "0m".
std::string duration(int64_t seconds) {
  const int64_t total = seconds > 0 ? seconds : 0;
  const int64_t hours = total / 3600;
  const int64_t minutes = total % 3600 / 60;
  if (hours > 0) return std::to_string(hours) + "h" + (minutes > 0 ? " " + std::to_string(minutes) + "m" : "");
  // Some time, but not a minute: "0m" would read as none at all.
  if (total > 0 && minutes == 0) return "<1m";
  return std::to_string(minutes) + "m";
}

}  // namespace dayweaver::text
