/*
 * Checks calendar dates and their conversion to and from instants, in seconds since 1970 UTC. Each
 * zone is put in force by a `ScopedTz`, which must be alive while the conversions run, since they
 * take no zone argument. The cases cluster where a wall time occurs twice or not at all, and a
 * sweep over a whole year ties `local_midnight` to `local_date`.
 */
#include "support/local_time.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace dayweaver::local_time {
namespace {

using testkit::ScopedTz;

TEST(LocalTime, DatesParseAndCount) {
  EXPECT_EQ(Date::parse_iso("2026-02-28"), (Date{2026, 2, 28}));
  EXPECT_EQ(Date::parse_iso("2024-02-29"), (Date{2024, 2, 29}));
  // Both shape and calendar are checked: February 30 and month 13 are refused, and so are a
  // missing leading zero, a two-digit year, slashes and a trailing letter.
  for (const char* bad : {"2026-02-30", "2026-13-01", "2026-1-01", "26-01-01", "2026/01/01", "", "2026-01-0x"}) {
    EXPECT_FALSE(Date::parse_iso(bad)) << bad;
  }
  // Weekdays count from Sunday as 0, so the Thursday on which 1970 began is 4.
  EXPECT_EQ((Date{1970, 1, 1}).weekday(), 4);
  EXPECT_EQ((Date{2026, 12, 13}).weekday(), 0);  // a Sunday
  EXPECT_EQ((Date{2026, 12, 31}).plus_days(1), (Date{2027, 1, 1}));
  // Stepping back from March 1 lands on the 29th because 2024 is a leap year.
  EXPECT_EQ((Date{2024, 3, 1}).plus_days(-1), (Date{2024, 2, 29}));
  EXPECT_EQ((Date{2026, 3, 5}).iso(), "2026-03-05");
}

TEST(LocalTime, LocalDateOfAnInstantFollowsTheZone) {
  // An hour before midnight UTC, so the zones disagree on the day and even the year: Berlin, one
  // hour ahead, is already at 00 on January 1, while New York, five behind, is at 18 on December
  // 31.
  const int64_t instant = 1'767'222'000;  // 2025-12-31 23:00:00 UTC
  struct Case {
    const char* zone;
    Date date;
    int hour;
  } cases[] = {
      {"UTC", {2025, 12, 31}, 23},
      {"Europe/Berlin", {2026, 1, 1}, 0},
      {"America/New_York", {2025, 12, 31}, 18},
      {"Australia/Lord_Howe", {2026, 1, 1}, 10},  // +11 in southern summer
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    DateTime local = local_datetime(instant);
    EXPECT_EQ(local.date, c.date) << c.zone;
    EXPECT_EQ(local.hour, c.hour) << c.zone;
  }
}

TEST(LocalTime, WallTimesAroundClockChanges) {
  // `earliest` and `latest` are the two instants a repeated wall time can mean. They lie 3600
  // seconds apart in Berlin and 1800 in Lord Howe, and are equal when the time is unique.
  struct Case {
    const char* zone;
    Date date;
    int hour, minute;
    Resolved::Kind kind;
    int64_t earliest, latest;
  } cases[] = {
      // Berlin springs forward 2026-03-29 02:00 -> 03:00 and falls back 2026-10-25 03:00 -> 02:00.
      {"Europe/Berlin", {2026, 3, 29}, 2, 30, Resolved::Kind::none, 0, 0},
      {"Europe/Berlin", {2026, 10, 25}, 2, 30, Resolved::Kind::ambiguous, 1'792'888'200, 1'792'891'800},
      {"Europe/Berlin", {2026, 7, 1}, 17, 0, Resolved::Kind::unique, 1'782'918'000, 1'782'918'000},
      // New York: 2026-03-08 02:00 -> 03:00.
      {"America/New_York", {2026, 3, 8}, 2, 0, Resolved::Kind::none, 0, 0},
      // Lord Howe moves by half an hour: 2026-04-05 02:00 -> 01:30 and 2026-10-04 02:00 -> 02:30.
      {"Australia/Lord_Howe", {2026, 4, 5}, 1, 45, Resolved::Kind::ambiguous, 1'775'313'900, 1'775'315'700},
      {"Australia/Lord_Howe", {2026, 10, 4}, 2, 15, Resolved::Kind::none, 0, 0},
      {"UTC", {2026, 3, 29}, 2, 30, Resolved::Kind::unique, 1'774'751'400, 1'774'751'400},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    Resolved r = resolve(c.date, c.hour, c.minute);
    EXPECT_EQ(r.kind, c.kind) << c.zone << " " << c.date.iso();
    // A skipped wall time has no instant, so the zeros in those rows are fillers and are not
    // compared.
    if (c.kind != Resolved::Kind::none) {
      EXPECT_EQ(r.earliest, c.earliest) << c.zone << " " << c.date.iso();
      EXPECT_EQ(r.latest, c.latest) << c.zone << " " << c.date.iso();
    }
  }
}

TEST(LocalTime, MidnightIsTheFirstInstantOfTheLocalDay) {
  for (const char* zone : testkit::kZones) {
    ScopedTz tz(zone);
    for (Date d{2026, 1, 1}; d < Date{2027, 1, 1}; d = d.plus_days(1)) {
      int64_t start = local_midnight(d);
      ASSERT_EQ(local_date(start), d) << zone << " " << d.iso();
      // The second before must belong to the previous day. Together with the check above, this
      // pins `start` to the day's first second and not just to some moment within it.
      ASSERT_EQ(local_date(start - 1), d.plus_days(-1)) << zone << " " << d.iso();
    }
  }
  // A zone whose clocks jumped over midnight: Sao Paulo, 2018-11-04 00:00 -> 01:00.
  ScopedTz tz("America/Sao_Paulo");
  // 00:00 does not exist on this day, so the day's first instant reads 01:00 on the local clock.
  int64_t start = local_midnight(Date{2018, 11, 4});
  DateTime local = local_datetime(start);
  EXPECT_EQ(local.date, (Date{2018, 11, 4}));
  EXPECT_EQ(local.hour, 1);
  EXPECT_EQ(local.minute, 0);
}

}  // namespace
}  // namespace dayweaver::local_time
