/*
 * Checks how typed text becomes a day, a minute of the day, an instant or a due time. Tables pair
 * each text with the expected value, or with nullopt when it must be refused. The current day or
 * instant and the order of day, month and year are passed in as arguments, which keeps the results
 * independent of the real date and, but for the last test, of the locale. Tests that deal in
 * instants fix the time zone first.
 */
#include "cli/typed_dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testkit/testkit.h"

namespace dayweaver::cli::detail {
namespace {

using local_time::Date;

constexpr DayOrder kMonthFirst{DayField::month, DayField::day, DayField::year};
constexpr DayOrder kDayFirst{DayField::day, DayField::month, DayField::year};

// Friday 18 December 2026.
constexpr Date kToday{2026, 12, 18};

// Uses the time zone in force when it is called, so a test has to create its ScopedTz before the
// first call.
int64_t at(Date date, int hour, int minute) { return local_time::resolve(date, hour, minute).earliest; }

TEST(TypedDates, DaysInTheLocalesOrderIsoDigitsAloneAndWords) {
  testkit::ScopedTz tz("Europe/Berlin");
  // Digits without separators are cut up in the given order: 150127 with the day first is 15, 01,
  // 27, so 15 January 2027. Weekday names look forward from Friday the 18th: "Monday" is the 21st
  // and "thurs" the 24th, six days on.
  struct Case {
    std::string text;
    DayOrder order;
    // Empty when the text must be refused. 13/1/2027 isn't reread with the day first to make it
    // fit, 1/2 doesn't get a year supplied, and "fr" is refused although "fri" is read.
    std::optional<Date> day;
  } cases[] = {
      {"2027-01-15", kDayFirst, Date{2027, 1, 15}},  // four digits first: year, month, day in any locale
      {" 2027-01-15 ", kMonthFirst, Date{2027, 1, 15}},
      {"1/15/2027", kMonthFirst, Date{2027, 1, 15}},
      {"15.01.2027", kDayFirst, Date{2027, 1, 15}},
      {"15.1.27", kDayFirst, Date{2027, 1, 15}},  // two digits: this century
      {"01152027", kMonthFirst, Date{2027, 1, 15}},
      {"150127", kDayFirst, Date{2027, 1, 15}},
      {"today", kMonthFirst, kToday},
      {"Tomorrow", kMonthFirst, Date{2026, 12, 19}},
      {"fri", kMonthFirst, kToday},  // the coming Friday is today
      {"sat", kMonthFirst, Date{2026, 12, 19}},
      {"thurs", kMonthFirst, Date{2026, 12, 24}},
      {"Monday", kDayFirst, Date{2026, 12, 21}},
      {"12/16/0202", kMonthFirst, std::nullopt},  // a slip of the keyboard, not a plan
      {"2/30/2027", kMonthFirst, std::nullopt},
      {"13/1/2027", kMonthFirst, std::nullopt},
      {"1/2", kMonthFirst, std::nullopt},
      {"fr", kMonthFirst, std::nullopt},
      {"next week", kMonthFirst, std::nullopt},
      {"", kMonthFirst, std::nullopt},
  };
  for (const auto& c : cases) {
    auto day = read_day(c.text, kToday, c.order);
    if (c.day) {
      ASSERT_TRUE(day) << c.text << ": " << day.error();
      EXPECT_EQ(*day, *c.day) << c.text;
    } else {
      EXPECT_FALSE(day) << c.text;
    }
  }
  EXPECT_EQ(read_day("someday", kToday, kMonthFirst).error(),
            "\"someday\" isn't a date. Try 2027-01-15, tomorrow or fri.");
}

TEST(TypedDates, TimesOnEitherClock) {
  struct Case {
    std::string text;
    // Minutes since midnight, from 0 for 12am up to 1439: 9:30 pm is 21 * 60 + 30 = 1290, and
    // 24:00 is refused. With bare digits the last two are the minutes, so 930 is 9:30, while a
    // lone 9 is an hour.
    std::optional<int> minute;
  } cases[] = {
      {"17:00", 17 * 60},        {"9", 9 * 60},           {"0930", 9 * 60 + 30},
      {"930", 9 * 60 + 30},      {"21.30", 21 * 60 + 30}, {"21h30", 21 * 60 + 30},
      {"9:30 pm", 21 * 60 + 30}, {"9pm", 21 * 60},        {"12am", 0},
      {"12 PM", 12 * 60},        {"5p", 17 * 60},         {"24:00", std::nullopt},
      {"9:60", std::nullopt},    {"13pm", std::nullopt},  {"9:3", std::nullopt},
      {"noon", std::nullopt},    {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto minute = read_time(c.text);
    if (c.minute) {
      ASSERT_TRUE(minute) << c.text << ": " << minute.error();
      EXPECT_EQ(*minute, *c.minute) << c.text;
    } else {
      EXPECT_FALSE(minute) << c.text;
    }
  }
}

TEST(TypedDates, MomentsAreADayAndATimeOrTheNextTimeToCome) {
  testkit::ScopedTz tz("Europe/Berlin");
  // Ten in the morning lies between the two bare times in the table: 17:00 is still ahead and
  // stays on the 18th, 9:00 has passed and moves to the 19th.
  const int64_t now = at(kToday, 10, 0);
  struct Case {
    std::string text;
    // In Berlin the clocks go from 2:00 to 3:00 on 28 March 2027, so 02:30 names no instant and is
    // refused, not shifted.
    std::optional<int64_t> instant;
  } cases[] = {
      {"tomorrow 9:00", at({2026, 12, 19}, 9, 0)},
      {"fri, 5pm", at(kToday, 17, 0)},
      {"2027-01-15 17:00", at({2027, 1, 15}, 17, 0)},
      {"2027-01-15T09:30", at({2027, 1, 15}, 9, 30)},
      {"1/15/2027, 9:30 AM", at({2027, 1, 15}, 9, 30)},
      {"01152027 0930", at({2027, 1, 15}, 9, 30)},
      {"17:00", at(kToday, 17, 0)},        // still to come today
      {"9:00", at({2026, 12, 19}, 9, 0)},  // already past: tomorrow's
      {"2027-03-28 02:30", std::nullopt},  // the clocks skip it
      {"tomorrow", std::nullopt},          // no time
      {"2027-01-15", std::nullopt},
      {"someday 9:00", std::nullopt},
  };
  for (const auto& c : cases) {
    auto instant = read_moment(c.text, now, kMonthFirst);
    if (c.instant) {
      ASSERT_TRUE(instant) << c.text << ": " << instant.error();
      EXPECT_EQ(*instant, *c.instant) << c.text;
    } else {
      EXPECT_FALSE(instant) << c.text;
    }
  }
}

TEST(TypedDates, ADueDayIsDueAtFiveInTheAfternoonLocalTime) {
  // The 28th of March has only 23 hours in Berlin. Adding 17 hours to its midnight would give
  // 18:00 on the clock, so the due time has to be worked out from the wall time.
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
    testkit::ScopedTz tz(zone);
    const int64_t now = at(kToday, 10, 0);
    EXPECT_EQ(read_due("tomorrow", now, kMonthFirst), at({2026, 12, 19}, 17, 0)) << zone;
    EXPECT_EQ(read_due("2027-03-28", now, kMonthFirst), at({2027, 3, 28}, 17, 0)) << zone;
  }
}

// A program is in the C locale until it calls setlocale, and that locale writes dates as %m/%d/%y.
// The test therefore relies on nothing in the process having chosen another one.
TEST(TypedDates, TheCLocaleWritesTheMonthFirst) { EXPECT_EQ(locale_day_order(), kMonthFirst); }

}  // namespace
}  // namespace dayweaver::cli::detail
