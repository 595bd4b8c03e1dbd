#pragma once
// Dates and times as a person types them on the command line, read by the rules of the window's
// date fields: a day in the locale's order of day, month and year with any separators, in ISO
// form (2027-01-15) or as digits alone, a year of two digits in this century and one of four
// within a hundred years of this one; a time on a 24-hour clock or with AM and PM ("17:00", "9",
// "0930", "21.30", "9:30pm"). Beside them the words a terminal user types: "today", "tomorrow"
// and weekday names ("fri", "friday": the coming one, today when it is that day). Internal to
// cli/.

#include <array>
#include <cstdint>
#include <string_view>

#include "support/local_time.h"
#include "support/result.h"

namespace dayweaver::cli::detail {

enum class DayField { year, month, day };
using DayOrder = std::array<DayField, 3>;

// The order in which the user's locale (LC_TIME) writes the fields of a numeric date.
DayOrder locale_day_order();

// A typed day, `today` being the local date now.
Result<local_time::Date> read_day(std::string_view text, const local_time::Date& today, const DayOrder& order);

// A typed time as a minute of the day.
Result<int> read_time(std::string_view text);

// A due date: the typed day at 17:00 local time, as the window keeps a due date.
Result<int64_t> read_due(std::string_view text, int64_t now, const DayOrder& order);

// A typed moment: a day and a time ("tomorrow 9:00", "fri, 5pm", "2027-01-15T09:30"), or a
// time alone, meaning its next occurrence after `now`.
Result<int64_t> read_moment(std::string_view text, int64_t now, const DayOrder& order);

}  // namespace dayweaver::cli::detail
