#pragma once
// Text helpers. All text is UTF-8; "characters" are Unicode scalar values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dayweaver::text {

// Removes Unicode white space (the White_Space property) from both ends.
std::string_view trim(std::string_view s);

// The number of Unicode scalar values in valid UTF-8 text.
size_t count_chars(std::string_view s);

// The first `n` scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view s, size_t n);

// Valid UTF-8 as is; every ill-formed sequence replaced by U+FFFD (one per maximal subpart).
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// A duration as the window writes it: "1h 5m", "2h", "25m", "<1m" for some seconds short of a
// minute, "0m" for none (or less).
std::string duration(int64_t seconds);

}  // namespace dayweaver::text
