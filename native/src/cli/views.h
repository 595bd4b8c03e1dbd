#pragma once
// What the command line shows a person: task rows, the Today list in the page's order, one task
// whole, a report as text or Markdown. Dates and times are written in the user's locale
// (LC_TIME), durations as the window writes them. Internal to cli/.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plan/records.h"
#include "reports/reports.h"
#include "support/local_time.h"

namespace dayweaver::cli::detail {

// Escape codes, or none: colour only where a person reads a terminal.
struct Style {
  bool colour = false;
  std::string bold(std::string_view text) const;
  std::string dim(std::string_view text) const;
  std::string red(std::string_view text) const;
  std::string green(std::string_view text) const;
};

// Colour for standard output: a terminal, NO_COLOR unset or empty, and TERM not "dumb".
Style style_for_stdout();

// "12/16/26", "16.12.2026": the locale's numeric date; "17:00", "05:00 PM": its clock.
std::string date_text(int64_t instant);
std::string time_text(int64_t instant);

// The Today list as the page draws it: the running timers (of tasks not done) in list order,
// then what is for today (on Today, or due before tomorrow) by priority, then what was done
// today. `tasks` is the plan's list, in its order.
struct TodayView {
  std::vector<const plan::Task*> running;
  std::vector<const plan::Task*> open;
  std::vector<const plan::Task*> done;
  std::vector<const plan::Task*> all() const;
};
TodayView today_view(const std::vector<plan::Task>& tasks, int64_t now);

// One line per task: its id, title and what matters about it (a running timer, an overdue due
// date, the project, the time tracked); `with_bucket` adds when it is planned for.
std::string task_row(const plan::Task& task, int64_t now, const Style& style, bool with_bucket);
// "Added #12 “Title”: This week · Work · due 12/17/26 · reminder 12/17/26 09:00".
std::string added_text(const plan::Task& task, const Style& style);
std::string today_text(const TodayView& view, int64_t now, const Style& style);
// A task whole: its fields, notes, files and updates.
std::string task_text(const plan::Task& task, int64_t now, const Style& style);

// The calendar week (from Monday) or month `back` periods before the one holding `now`, in
// local time, and its heading ("Week of 12/14/26 – 12/20/26", "Month of December 2026").
struct Period {
  int64_t from = 0;  // included
  int64_t to = 0;    // excluded
  std::string heading;
};
Period calendar_period(bool month, int64_t back, int64_t now);

// The report as the window's Markdown export writes it, or as plain text for a terminal.
std::string report_text(const reports::Report& report, std::string_view heading, bool markdown, const Style& style);

}  // namespace dayweaver::cli::detail
