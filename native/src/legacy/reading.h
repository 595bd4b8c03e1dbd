#pragma once
// How values are read from the older organizer's data file. Internal to legacy/.
//
// The file is hand-edited and written by several versions of the older organizer, so every
// reader is lenient: a value of an unexpected type counts as missing and the caller's default
// applies. Nothing here fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"

namespace dayweaver::legacy::detail {

// The trimmed text under `key`; empty for a missing key, a non-string or blanks only.
std::string_view text_of(const json& object, std::string_view key);
// The first non-empty of the texts under `first`, else `second` (else `third`).
std::string_view text_of(const json& object, std::string_view first, std::string_view second,
                         std::string_view third = {});

// An RFC 3339 date and time with an offset, as Unix seconds (fraction dropped).
std::optional<int64_t> parse_time(std::string_view text);
inline std::optional<int64_t> time_of(const json& object, std::string_view key) {
  return parse_time(text_of(object, key));
}

// Every number the data file holds is a count of minutes (estimates, logged time, reminder
// leads); larger ones are held at this century of minutes, so that no sum or product of them
// (tracked seconds, a report's totals) can leave the 64-bit range.
inline constexpr int64_t kMaxMinutes = int64_t{36'525} * 1440;  // 100 years of 365.25 days

// A JSON number, or a string that is wholly a decimal number; negatives count as 0, halves
// round away from zero, and values beyond kMaxMinutes stay at it.
std::optional<int64_t> number(const json& value);
std::optional<int64_t> number_of(const json& object, std::string_view key);

// The array under `key`, or nothing when it is missing or of another type.
const json* array_of(const json& object, std::string_view key);

// "dayweaver:" followed by the trimmed id.
std::string external_id(std::string_view id);

// 17:00 local time on the date in the first ten characters of `text` ("YYYY-MM-DD"); the
// earlier one when 17:00 happens twice, nothing when it is skipped or the date is unreadable.
std::optional<int64_t> due_at_five(std::string_view text);

// An instant in local time as "Tue 4 Mar, 2:00 PM".
std::string local_start_text(int64_t instant);

// Arithmetic on instants and counts from the file, held at the 64-bit ends instead of wrapping.
int64_t saturating_add(int64_t a, int64_t b);
int64_t saturating_sub(int64_t a, int64_t b);
int64_t saturating_mul(int64_t a, int64_t b);

}  // namespace dayweaver::legacy::detail
