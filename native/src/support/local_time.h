#pragma once
// Local dates and wall-clock times in the system time zone (the `TZ` environment variable,
// else the system's zone). Every piece of code that needs the local zone goes through here.
//
// Thread-safety: the conversions are safe from any thread. reload_zone() re-reads `TZ` and
// must not race with the conversions; tests call it after changing `TZ`.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dayweaver::local_time {

struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31

  auto operator<=>(const Date&) const = default;

  // Sunday 0 .. Saturday 6.
  int weekday() const;
  Date plus_days(int64_t days) const;
  // Days since 1970-01-01.
  int64_t days_since_epoch() const;
  // "YYYY-MM-DD".
  std::string iso() const;
  // Reads "YYYY-MM-DD"; answers nothing for any other shape or an impossible date (2026-02-30).
  static std::optional<Date> parse_iso(std::string_view text);
  static Date from_days_since_epoch(int64_t days);
  bool valid() const;
};

struct DateTime {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local calendar date and wall time of an instant.
DateTime local_datetime(int64_t instant);
inline Date local_date(int64_t instant) { return local_datetime(instant).date; }

// A local wall time mapped back to instants. Around a change of the clocks a wall time can
// exist once (unique), twice (ambiguous: earliest < latest), or not at all (none: it falls
// into the gap when the clocks jump forward).
struct Resolved {
  enum class Kind { unique, ambiguous, none };
  Kind kind = Kind::none;
  int64_t earliest = 0;
  int64_t latest = 0;
};
Resolved resolve(const Date& date, int hour, int minute, int second = 0);

// The first instant of a local day. When midnight is skipped, the day starts at the end of
// the gap; when it occurs twice, at the earlier one.
int64_t local_midnight(const Date& date);

// Re-reads the zone from `TZ`. Call after changing `TZ` in the environment.
void reload_zone();

}  // namespace dayweaver::local_time
