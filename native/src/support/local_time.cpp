/*
 * Converts between instants, in seconds since the epoch, and local calendar dates and wall times.
 * Date arithmetic goes through a count of days and knows no zone; what the zone does to an instant
 * is read in one place, wall_of(). The way back has no direct lookup: resolve() guesses offsets
 * and keeps the instants that wall_of() confirms, and local_midnight() falls back to a search when
 * there is none.
 */
#include "support/local_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace dayweaver::local_time {
namespace {

constexpr int64_t kDay = 86400;

// Rounds towards negative infinity, where `/` rounds towards zero: -7 / 2 is -3 with a remainder,
// so the signs differ and the result is -4.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Wall {
  Date date;
  int hour, minute, second;
  int64_t offset;
};

Wall wall_of(int64_t instant) {
  time_t t = static_cast<time_t>(instant);
  struct tm tm {};
  localtime_r(&t, &tm);
  return Wall{Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec,
              static_cast<int64_t>(tm.tm_gmtoff)};
}

}  // namespace

// Needs a month in 1..12. A day past the month's end runs on into the next: 2026-02-30 counts as
// 2026-03-02.
int64_t Date::days_since_epoch() const {
  using namespace std::chrono;
  return sys_days(year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                 std::chrono::day(static_cast<unsigned>(day))))
      .time_since_epoch()
      .count();
}

Date Date::from_days_since_epoch(int64_t days) {
  using namespace std::chrono;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  return Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
              static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// Adding 7 keeps days before 1970 from going negative: -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
int Date::weekday() const {
  int64_t d = days_since_epoch();
  // 1970-01-01 was a Thursday (4).
  return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

Date Date::plus_days(int64_t days) const { return from_days_since_epoch(days_since_epoch() + days); }

bool Date::valid() const {
  using namespace std::chrono;
  // The ranges are checked before the narrow chrono types are built, which cannot hold every int;
  // ok() then knows month lengths and leap years.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
         year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day)))
             .ok();
}

std::string Date::iso() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

std::optional<Date> Date::parse_iso(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t count) -> std::optional<int> {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d) return std::nullopt;
  Date date{*y, *m, *d};
  if (!date.valid()) return std::nullopt;
  return date;
}

DateTime local_datetime(int64_t instant) {
  Wall w = wall_of(instant);
  return DateTime{w.date, w.hour, w.minute, w.second};
}

Resolved resolve(const Date& date, int hour, int minute, int second) {
  // The wall time counted as if it were UTC; subtracting the right offset gives the instant.
  const int64_t wall = date.days_since_epoch() * kDay + hour * 3600 + minute * 60 + second;
  // Offsets in force around that wall time; zones change offset at most a few times a year.
  std::vector<int64_t> offsets = {wall_of(wall - kDay).offset, wall_of(wall).offset, wall_of(wall + kDay).offset};
  std::vector<int64_t> found;
  for (int64_t offset : offsets) {
    int64_t candidate = wall - offset;
    Wall w = wall_of(candidate);
    // Only a candidate that reads back as the same wall time counts. If clocks jump from 02:00
    // (+3600) to 03:00 (+7200), 02:30 reads back as 03:30 or 01:30, so neither stays. Equal
    // offsets yield the same candidate, kept once.
    if (w.offset == offset && w.date == date && w.hour == hour && w.minute == minute && w.second == second &&
        std::find(found.begin(), found.end(), candidate) == found.end()) {
      found.push_back(candidate);
    }
  }
  std::sort(found.begin(), found.end());
  if (found.empty()) return Resolved{Resolved::Kind::none, 0, 0};
  if (found.size() == 1) return Resolved{Resolved::Kind::unique, found.front(), found.front()};
  return Resolved{Resolved::Kind::ambiguous, found.front(), found.back()};
}

int64_t local_midnight(const Date& date) {
  Resolved r = resolve(date, 0, 0, 0);
  if (r.kind != Resolved::Kind::none) return r.earliest;
  // Midnight falls into a gap: search for the first instant whose local date is `date`.
  const int64_t wall = date.days_since_epoch() * kDay;
  int64_t lo = wall - 2 * kDay, hi = wall + 2 * kDay;  // lo is on an earlier date, hi on `date` or later
  while (hi - lo > 1) {
    int64_t mid = lo + floor_div(hi - lo, 2);
    if (wall_of(mid).date < date) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Where the zone skipped the whole date, this is the start of the next date that exists.
  return hi;
}

void reload_zone() { tzset(); }

}  // namespace dayweaver::local_time
