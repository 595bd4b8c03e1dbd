/*
 * Pins down the readers that turn loosely typed JSON fields into plan values: instants, minute
 * counts, trimmed texts, due dates and the wording of start times. An unreadable time, number or
 * due date gives an empty optional, and a missing text gives an empty string, so none of them
 * needs an exception. The due date and start text readers depend on the process's time zone, which
 * ScopedTz sets anew for each row; the other readers are tested without setting one.
 */
#include "legacy/reading.h"

#include <gtest/gtest.h>

#include <limits>

#include "testkit/testkit.h"

namespace dayweaver::legacy::detail {
namespace {

// The offset is subtracted to reach UTC: 09:30 at +02:00 and 02:00 at -05:30 are both 07:30Z. The
// second 60 is read as 59, which keeps it in 2016. Since -1 is a real instant, failure has to be
// an empty optional and not a special number.
TEST(Reading, TimesAreRfc3339WithAnOffset) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2024-05-06T09:30:00+02:00", 1714980600},
      {"2024-05-06T07:30:00Z", 1714980600},
      {"2024-05-06t07:30:00z", 1714980600},
      {"2024-05-06 07:30:00Z", 1714980600},
      {"2024-05-06T07:30:00.999999Z", 1714980600},  // fractions are dropped, never rounded up
      {"2024-05-06T02:00:00-05:30", 1714980600},
      {"1969-12-31T23:59:59Z", -1},
      {"2016-12-31T23:59:60Z", 1483228799},  // a leap second stays in its minute
      {"2024-05-06T07:30:00", std::nullopt},
      {"2024-05-06", std::nullopt},
      {"2024-02-30T07:30:00Z", std::nullopt},
      {"2024-05-06T24:00:00Z", std::nullopt},
      {"2024-05-06T07:30:00+2:00", std::nullopt},
      {"2024-05-06T07:30:00.Z", std::nullopt},
      {"2024-05-06T07:30:00Z ", std::nullopt},
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_time(c.text), c.seconds) << c.text;
}

// Results are held between 0 and kMaxMinutes: -3 becomes 0 and 1e300 becomes the maximum. Text
// must be a plain decimal number with nothing around it, though an exponent is allowed, so "1e2"
// is 100 while "0x10" and "inf" are refused.
TEST(Reading, NumbersAreLenientAndRoundHalvesAwayFromZero) {
  constexpr int64_t kMax = kMaxMinutes;  // a century of minutes
  // 100 years of 365.25 days with 1440 minutes each give 52,596,000.
  static_assert(kMax == 52'596'000);
  struct Case {
    const char* value;  // as JSON
    std::optional<int64_t> number;
  } cases[] = {
      {"45", 45},
      {"1.5", 2},
      {"2.5", 3},
      {"0.4", 0},
      {"-3", 0},
      {"-0.6", 0},
      {"\"45\"", 45},
      {"\"1.5\"", 2},
      {"\"+7\"", 7},
      {"\"-7\"", 0},
      {"\"1e2\"", 100},
      {"\" 45\"", {}},
      {"\"45 \"", {}},
      {"\"\"", {}},
      {"\"4 5\"", {}},
      {"\"1,5\"", {}},
      {"\"inf\"", {}},
      {"\"nan\"", {}},
      {"\"0x10\"", {}},
      {"\".\"", {}},
      {"null", {}},
      {"true", {}},
      {"[1]", {}},
      {"{}", {}},
      {"1e300", kMax},
      {"18446744073709551615", kMax},
      {"\"1e999\"", kMax},
      {"\"1e-999\"", 0},
      {"52596000", kMax},
      {"52596001", kMax},
      {"52595999", kMax - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(number(json::parse(c.value)), c.number) << c.value;
}

// Keys are tried from left to right until one gives non-blank text: "missing" is absent, "b" is
// blank, so "a" answers. A first key with text wins even if later ones have text too.
TEST(Reading, TextsAreTrimmedAndElseKeysReadOnlyWhenTheFirstIsEmpty) {
  const json object = json::parse(R"({"a": "  x  ", "b": " ", "c": 7, "d": "y", "e": "\u2003z\u00a0"})");
  EXPECT_EQ(text_of(object, "a"), "x");
  EXPECT_EQ(text_of(object, "e"), "z");  // Unicode white space too
  EXPECT_EQ(text_of(object, "b", "d"), "y");
  EXPECT_EQ(text_of(object, "c", "d"), "y");  // a number counts as missing
  EXPECT_EQ(text_of(object, "missing", "b", "a"), "x");
  EXPECT_EQ(text_of(object, "a", "d"), "x");
  // Something other than an object has no members, so it reads as empty text instead of failing.
  EXPECT_EQ(text_of(json::parse("[1]"), "a"), "");
  EXPECT_EQ(external_id("  t-1 "), "dayweaver:t-1");
}

// 17:00 on the due date, in zones whose clocks change at 17:00: the first POSIX rule skips
// 17:00-18:00 on 8 March 2026 and repeats 17:00-18:00 on 1 November 2026.
TEST(Reading, DueDatesAreFivePmLocalAcrossChangesOfTheClock) {
  // The date is taken from the start of the text and the time after it is ignored, which is why
  // 10:00Z and the bare date both give 17:00. In the XST rows summer time is one hour ahead of
  // UTC, so the earlier 17:00 on 1 November is 16:00 UTC. A 17:00 that the clocks skip gives no
  // due date at all.
  struct Case {
    const char* zone;
    const char* text;
    std::optional<int64_t> due;
  } cases[] = {
      {"UTC", "2025-03-04T10:00:00Z", 1741107600},
      {"UTC", "2025-03-04", 1741107600},
      {"UTC", "2025-3-4", std::nullopt},
      {"UTC", "2025-03-4T10:00", std::nullopt},
      {"UTC", "2025-02-29", std::nullopt},
      {"Europe/Berlin", "2026-03-29", 1774796400},  // the day Berlin springs forward, at 02:00
      {"America/New_York", "2026-11-01", 1793570400},
      {"XST0XDT,M3.2.0/17,M11.1.0/18", "2026-03-08", std::nullopt},  // 17:00 skipped
      {"XST0XDT,M3.2.0/17,M11.1.0/18", "2026-11-01", 1793548800},    // the earlier 17:00 (summer time)
      {"XST0XDT,M3.2.0/17,M11.1.0/18", "2026-11-02", 1793638800},
  };
  for (const auto& c : cases) {
    testkit::ScopedTz tz(c.zone);
    EXPECT_EQ(due_at_five(c.text), c.due) << c.zone << " " << c.text;
  }
}

// Midnight and noon are both written as 12, not 0. On 1 November New York is already back on
// standard time at 14:00 UTC, hence 9:00 AM; the summer offset would give 10:00.
TEST(Reading, StartTextsAreLocal) {
  struct Case {
    const char* zone;
    int64_t instant;
    const char* text;
  } cases[] = {
      {"UTC", 1741096800, "Tue 4 Mar, 2:00 PM"},
      {"UTC", 1741046400, "Tue 4 Mar, 12:00 AM"},
      {"UTC", 1741089600, "Tue 4 Mar, 12:00 PM"},
      {"Europe/Berlin", 1741096800, "Tue 4 Mar, 3:00 PM"},
      {"America/New_York", 1741096800, "Tue 4 Mar, 9:00 AM"},
      {"America/New_York", 1793541600, "Sun 1 Nov, 9:00 AM"},  // the day New York falls back
  };
  for (const auto& c : cases) {
    testkit::ScopedTz tz(c.zone);
    EXPECT_EQ(local_start_text(c.instant), c.text) << c.zone;
  }
}

}  // namespace
}  // namespace dayweaver::legacy::detail
