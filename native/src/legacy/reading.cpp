/*
 * Turns loosely typed JSON values into trimmed text, instants, minute counts and arrays, answering
 * empty or nothing where a value does not fit. The readers build on one another: time_of passes
 * the result of text_of to parse_time, and number_of goes through number to unbounded_number,
 * which rounds before number applies the cap. Returned text views and array pointers refer into
 * the JSON tree, so they must not outlive it. parse_time goes by the offset in its text, while
 * due_at_five and local_start_text work in local time.
 */
#include "legacy/reading.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "support/local_time.h"
#include "support/text.h"

namespace dayweaver::legacy::detail {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `at`.
std::optional<int> digits(std::string_view s, size_t at, size_t count) {
  // Refusing a text that ends too early here keeps the loop in bounds.
  if (at + count > s.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!is_digit(s[i])) return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// A whole decimal number: optional sign, digits with an optional fraction, optional exponent.
bool is_decimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" do not.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over refuses the whole text: "30 min" is not read as 30, and surrounding blanks
  // are refused too.
  return i == s.size();
}

int64_t from_double(double value) {
  // Written as a negated test so that NaN, for which every comparison is false, also gives 0 and
  // never reaches the cast.
  if (!(value > 0)) return 0;          // negatives (and -0) count as 0
  double rounded = std::round(value);  // halves away from zero
  // As a double this literal is 2^63, one more than kMax. Values from there on, infinity included,
  // must be caught before the cast, which is undefined for them.
  if (rounded >= 9223372036854775807.0) return kMax;
  return static_cast<int64_t>(rounded);
}

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string_view text_of(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return text::trim(found->get_ref<const std::string&>());
}

std::string_view text_of(const json& object, std::string_view first, std::string_view second, std::string_view third) {
  std::string_view value = text_of(object, first);
  if (value.empty()) value = text_of(object, second);
  if (value.empty() && !third.empty()) value = text_of(object, third);
  return value;
}

std::optional<int64_t> parse_time(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM); "t" or a blank may stand for "T".
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  local_time::Date date{*year, *month, *day};
  if (!date.valid() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  // The length check above guarantees s[19]; in the shortest form it is the "Z" itself.
  size_t i = 19;
  if (s[i] == '.') {
    size_t start = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == start) return std::nullopt;
  }
  int64_t offset = 0;
  std::string_view zone = s.substr(i);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
    auto oh = digits(zone, 1, 2), om = digits(zone, 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    // The offset is subtracted below to reach UTC: "1970-01-01T02:00:00+02:00" has an offset of
    // 7200, and 7200 - 7200 gives 0.
    offset = (*oh * 3600 + *om * 60) * (zone[0] == '-' ? -1 : 1);
  }
  // A leap second is read as the last second of its minute.
  const int seconds = *second == 60 ? 59 : *second;
  return date.days_since_epoch() * 86400 + *hour * 3600 + *minute * 60 + seconds - offset;
}

namespace {

std::optional<int64_t> unbounded_number(const json& value) {
  // Tested before is_number_integer, which is true for unsigned values as well: a count above kMax
  // read as signed would turn negative and end as 0 instead of at the cap.
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return std::max<int64_t>(value.get<int64_t>(), 0);
  if (value.is_number_float()) return from_double(value.get<double>());
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (!is_decimal(s)) return std::nullopt;
    // Read in the C locale: the desktop shell sets the user's, which may use a decimal comma.
    // strtod answers HUGE_VAL beyond the double range and 0 below it, both handled above.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return from_double(strtod_l(s.c_str(), nullptr, c_locale));
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> number(const json& value) {
  // A missing value stays missing; 1e300 first becomes kMax in from_double and then 52,596,000
  // here.
  return unbounded_number(value).transform([](int64_t minutes) { return std::min(minutes, kMaxMinutes); });
}

std::optional<int64_t> number_of(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return number(*found);
}

const json* array_of(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return nullptr;
  return &*found;
}

std::string external_id(std::string_view id) {
  std::string result = "dayweaver:";
  result += text::trim(id);
  return result;
}

// Whatever follows the tenth character is ignored, so "2024-03-05T23:30:00Z" means 17:00 local
// time on 5 March, whichever local date that instant falls on.
std::optional<int64_t> due_at_five(std::string_view text) {
  if (text::count_chars(text) < 10) return std::nullopt;
  auto date = local_time::Date::parse_iso(text::first_chars(text, 10));
  if (!date) return std::nullopt;
  auto at = local_time::resolve(*date, 17, 0, 0);
  if (at.kind == local_time::Resolved::Kind::none) return std::nullopt;
  return at.earliest;
}

std::string local_start_text(int64_t instant) {
  const auto local = local_time::local_datetime(instant);
  // Hours 0 and 12 both leave a remainder of 0 and are shown as 12: 0:05 becomes 12:05 AM, and
  // 12:05 becomes 12:05 PM.
  const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s %d %s, %d:%02d %s", kWeekdays[local.date.weekday()], local.date.day,
                kMonths[local.date.month - 1], hour12, local.minute, local.hour < 12 ? "AM" : "PM");
  return buffer;
}

// A sum overflows only when both signs agree, so the sign of b names the end: kMax + 1 stays at
// kMax.
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) return b > 0 ? kMax : kMin;
  return result;
}

// Taking away a negative b can only run past the top, a positive one only past the bottom: kMin -
// 1 stays at kMin.
int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) return b < 0 ? kMax : kMin;
  return result;
}

// Equal signs overflow upwards, different ones downwards; a zero factor never overflows, so it
// needs no case.
int64_t saturating_mul(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result)) return (a < 0) == (b < 0) ? kMax : kMin;
  return result;
}

}  // namespace dayweaver::legacy::detail
