/*
 * Turns tasks, the day's list and report figures into finished strings for the terminal; nothing
 * here prints or changes a task. Instants pass through local_datetime into a std::tm and then
 * strftime, so dates and clock times follow the process's LC_TIME locale, which has to be set
 * before the clock format is first used. today_view sorts a task list into groups of pointers and
 * today_text writes them out through task_row, so the task vector must outlive the view.
 * calendar_period works out bounds and a heading in local calendar days, while report_text adds up
 * a report's spans itself.
 */
#include "cli/views.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "plan/plan.h"
#include "support/text.h"

namespace dayweaver::cli::detail {
namespace {

using local_time::Date;
using plan::Task;

// The closing code resets all attributes, not just this one, so styled pieces are set side by
// side: text after a nested piece would lose the outer style.
std::string wrapped(bool colour, std::string_view code, std::string_view text) {
  if (!colour) return std::string(text);
  std::string out = "\x1b[";
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

// tm_yday stays 0, so formats built on the day of the year, such as %j or week numbers, would come
// out wrong; %x, %A, %B, %Y and the clock need only what is set here.
std::tm tm_of(const local_time::DateTime& local) {
  std::tm out{};
  out.tm_year = local.date.year - 1900;
  out.tm_mon = local.date.month - 1;
  out.tm_mday = local.date.day;
  out.tm_hour = local.hour;
  out.tm_min = local.minute;
  out.tm_sec = local.second;
  out.tm_wday = local.date.weekday();
  out.tm_isdst = -1;
  return out;
}

std::string formatted(const char* format, const std::tm& when) {
  char text[128];
  // strftime returns 0 when the result doesn't fit the buffer, and the contents are then
  // unspecified; building from the length gives an empty string in that case.
  const size_t length = std::strftime(text, sizeof text, format, &when);
  return std::string(text, length);
}

std::string formatted(const char* format, int64_t instant) {
  return formatted(format, tm_of(local_time::local_datetime(instant)));
}

std::string date_text(const Date& date) { return formatted("%x", tm_of({.date = date})); }

// The locale's clock without seconds: a whole minute is what the plan keeps.
const std::string& clock_format() {
  // Built once, at the first call, and kept for the life of the process: a locale set later
  // doesn't change it.
  static const std::string format = [] {
    std::string f = nl_langinfo(T_FMT);
    auto replace = [&f](std::string_view from, std::string_view to) {
      // The search resumes after the inserted text, so a replacement is never scanned again, and
      // an empty one continues at the same spot.
      for (size_t at = f.find(from); at != std::string::npos; at = f.find(from, at + to.size())) {
        f.replace(at, from.size(), to);
      }
    };
    // The shorthands are spelled out first, already without seconds; the two removals below then
    // deal with formats that name %S themselves. "%I:%M:%S %p" becomes "%I:%M %p" and "%H.%M.%S"
    // becomes "%H.%M".
    replace("%T", "%H:%M");
    replace("%r", "%I:%M %p");
    replace(":%S", "");
    replace(".%S", "");
    return f.empty() ? std::string("%H:%M") : f;
  }();
  return format;
}

// A word missing from the table is returned as it stands, so the result may point into the
// caller's string and must not outlive it.
std::string_view label(std::string_view word) {
  static const std::map<std::string_view, std::string_view> labels = {
      {"todo", "To do"},  {"in_progress", "In progress"}, {"waiting", "Waiting"},     {"done", "Done"},
      {"low", "Low"},     {"normal", "Normal"},           {"high", "High"},           {"urgent", "Urgent"},
      {"today", "Today"}, {"this_week", "This week"},     {"next_week", "Next week"}, {"backlog", "Backlog"},
  };
  auto it = labels.find(word);
  return it == labels.end() ? word : it->second;
}

// The most pressing first; an unknown priority ranks as normal.
int priority_rank(std::string_view priority) {
  for (size_t i = 0; i < plan::kPriorities.size(); ++i) {
    // The index is turned round, so the last entry of kPriorities gets rank 0 and sorts first.
    if (plan::kPriorities[i] == priority) return static_cast<int>(plan::kPriorities.size() - 1 - i);
  }
  // Relies on kPriorities containing "normal"; without that entry this call would repeat itself
  // without end.
  return priority_rank("normal");
}

// Stored time plus the stretch of a timer still running: 600 seconds stored and a timer started
// 120 seconds ago give 720. A start later than `now` adds nothing, so the total can't shrink.
int64_t tracked_now(const Task& task, int64_t now) {
  int64_t seconds = task.tracked_seconds;
  if (task.timer_started_at && now > *task.timer_started_at) seconds += now - *task.timer_started_at;
  return seconds;
}

int64_t midnight_of(int64_t now) { return local_time::local_midnight(local_time::local_date(now)); }

// Measured against the start of today, not the present moment: a task due today at 17:00 is not
// overdue at 18:00, but becomes so at midnight.
bool overdue(const Task& task, int64_t midnight) {
  return task.status != "done" && task.due_at && *task.due_at < midnight;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string Style::bold(std::string_view text) const { return wrapped(colour, "1", text); }
std::string Style::dim(std::string_view text) const { return wrapped(colour, "2", text); }
std::string Style::red(std::string_view text) const { return wrapped(colour, "31", text); }
std::string Style::green(std::string_view text) const { return wrapped(colour, "32", text); }

Style style_for_stdout() {
  const char* no_colour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // A missing TERM does not turn colour off; only the value "dumb" does.
  return Style{.colour = isatty(STDOUT_FILENO) == 1 && !(no_colour && *no_colour) &&
                         !(term && std::string_view(term) == "dumb")};
}

std::string date_text(int64_t instant) { return formatted("%x", instant); }
std::string time_text(int64_t instant) { return formatted(clock_format().c_str(), instant); }

// The same order in which today_text prints the three groups.
std::vector<const Task*> TodayView::all() const {
  std::vector<const Task*> out = running;
  out.insert(out.end(), open.begin(), open.end());
  out.insert(out.end(), done.begin(), done.end());
  return out;
}

// Each task lands in one group at most, the first test that fits deciding. The view holds pointers
// into `tasks`, so the vector must not be destroyed or reallocated while the view is in use.
TodayView today_view(const std::vector<Task>& tasks, int64_t now) {
  const int64_t midnight = midnight_of(now);
  // Taken from the next calendar date instead of adding 24 hours, since a day on which the clocks
  // change is shorter or longer.
  const int64_t tomorrow = local_time::local_midnight(local_time::local_date(now).plus_days(1));
  TodayView view;
  for (const Task& task : tasks) {
    const bool done = task.status == "done";
    // There is no lower bound on the due date, so overdue tasks count as today's too, whatever
    // their bucket.
    const bool for_today = !done && (task.bucket == "today" || (task.due_at && *task.due_at < tomorrow));
    // Tested before for_today, so a task with a running timer shows up even from the backlog, and
    // isn't listed a second time under open.
    if (!done && task.timer_started_at) {
      view.running.push_back(&task);
    } else if (for_today) {
      view.open.push_back(&task);
    } else if (done && task.completed_at && *task.completed_at >= midnight) {
      view.done.push_back(&task);
    }
  }
  // Stable, so tasks equal in priority and sort_order keep the list's order.
  std::ranges::stable_sort(view.open, [](const Task* a, const Task* b) {
    const int ra = priority_rank(a->priority), rb = priority_rank(b->priority);
    return ra != rb ? ra < rb : a->sort_order < b->sort_order;
  });
  return view;
}

std::string task_row(const Task& task, int64_t now, const Style& style, bool with_bucket) {
  const int64_t midnight = midnight_of(now);
  std::vector<std::string> about;
  if (task.timer_started_at && task.status != "done") about.push_back(style.green("running"));
  if (task.status == "in_progress" || task.status == "waiting") {
    // With a timer going, "running" already stands in the row, so the status word is left out.
    if (!task.timer_started_at) about.emplace_back(label(task.status));
  } else if (task.status == "done") {
    about.push_back(task.completed_at ? "done " + date_text(*task.completed_at) : std::string("done"));
  }
  // A normal priority gets no mention, which keeps the row to what stands out.
  if (task.priority == "urgent" || task.priority == "high") {
    about.push_back(style.red(label(task.priority)));
  } else if (task.priority == "low") {
    about.emplace_back(label(task.priority));
  }
  if (with_bucket && task.status != "done") about.emplace_back(label(task.bucket));
  if (!task.project.empty()) about.push_back(task.project);
  if (task.due_at) {
    const std::string due = "due " + date_text(*task.due_at);
    about.push_back(overdue(task, midnight) ? style.red("overdue, " + due) : due);
  }
  if (const int64_t tracked = tracked_now(task, now); tracked > 0) about.push_back(text::duration(tracked));

  char id[24];
  // Padded before the escape codes go on, so the width of 5 counts visible characters only. The
  // longest 64-bit number takes 20 characters with its sign, which fits the buffer with its
  // terminator.
  std::snprintf(id, sizeof id, "%5lld", static_cast<long long>(task.id));
  std::string line = style.dim(id) + "  " + task.title;
  if (!about.empty()) line += "  " + joined(about, style.dim(" \u00b7 "));
  line += '\n';
  return line;
}

std::string added_text(const Task& task, const Style& style) {
  // The bucket always comes first, so the list after the colon is never empty.
  std::vector<std::string> about{std::string(label(task.bucket))};
  if (!task.project.empty()) about.push_back(task.project);
  if (task.due_at) about.push_back("due " + date_text(*task.due_at));
  if (task.remind_at) about.push_back("reminder " + date_text(*task.remind_at) + " " + time_text(*task.remind_at));
  return "Added " + style.dim("#" + std::to_string(task.id)) + " \u201c" + task.title +
         "\u201d: " + joined(about, " \u00b7 ") + "\n";
}

std::string today_text(const TodayView& view, int64_t now, const Style& style) {
  std::string out = style.bold(formatted("%A, %x", now)) + "\n";
  // The message depends on what is left, not on what was done: with nothing running or open,
  // finished tasks turn "A clear day." into "All done for today.", and they are still listed
  // below.
  if (view.running.empty() && view.open.empty()) {
    out += view.done.empty() ? "A clear day.\n" : "All done for today.\n";
  }
  for (const Task* task : view.running) out += task_row(*task, now, style, false);
  for (const Task* task : view.open) out += task_row(*task, now, style, false);
  if (!view.done.empty()) {
    out += style.bold("Done today") + "\n";
    for (const Task* task : view.done) out += task_row(*task, now, style, false);
  }
  return out;
}

std::string task_text(const Task& task, int64_t now, const Style& style) {
  const int64_t midnight = midnight_of(now);
  std::string out = style.bold(task.title) + "\n";
  auto field = [&](std::string_view name, std::string_view value) {
    std::string line = "  " + std::string(name);
    // Pads the indented name to 13 characters so the values line up; "  Reminder" is 10 long and
    // gets three spaces. The max keeps a longer name from being cut, and padding before dim keeps
    // escape codes out of the count.
    line.resize(std::max<size_t>(line.size(), 13), ' ');
    out += style.dim(line);
    out += value;
    out += '\n';
  };
  field("Id", std::to_string(task.id));
  std::string status(label(task.status));
  if (task.timer_started_at) status += ", timer running since " + time_text(*task.timer_started_at);
  if (task.completed_at) status += ", " + date_text(*task.completed_at) + " " + time_text(*task.completed_at);
  field("Status", status);
  field("Priority", label(task.priority));
  field("When", label(task.bucket));
  if (!task.project.empty()) field("Project", task.project);
  if (task.due_at) {
    field("Due", overdue(task, midnight) ? style.red(date_text(*task.due_at) + ", overdue") : date_text(*task.due_at));
  }
  if (task.remind_at) field("Reminder", date_text(*task.remind_at) + " " + time_text(*task.remind_at));
  // text::duration is given seconds throughout, hence the factor of 60 for an estimate kept in
  // minutes.
  if (task.estimate_minutes) field("Estimate", text::duration(*task.estimate_minutes * 60));
  field("Tracked", text::duration(tracked_now(task, now)));
  if (task.routine_id) field("Routine", "made by a routine");
  if (!task.notes.empty()) {
    out += style.bold("Notes") + "\n";
    out += task.notes;
    // Ends the notes' last line if they don't do so themselves, so that the next heading starts on
    // its own line.
    if (!task.notes.ends_with('\n')) out += '\n';
  }
  if (!task.files.empty()) {
    out += style.bold("Files") + "\n";
    for (const auto& file : task.files) {
      out += "  " + file.name + "  " + style.dim(file.path) + (file.exists ? "" : " " + style.red("(missing)")) + "\n";
    }
  }
  if (!task.comments.empty()) {
    out += style.bold("Updates") + "\n";
    for (const auto& comment : task.comments) {
      out += "  " + style.dim(date_text(comment.created_at) + " " + time_text(comment.created_at)) + "  " +
             comment.body + "\n";
    }
  }
  return out;
}

Period calendar_period(bool month, int64_t back, int64_t now) {
  const Date today = local_time::local_date(now);
  Date first, after;
  if (month) {
    // Months counted back from this one: year * 12 + month - 1, less `back`.
    const int64_t index = static_cast<int64_t>(today.year) * 12 + (today.month - 1) - back;
    // In January 2027 with `back` 1, the index is 2027 * 12 + 0 - 1 = 24323, which gives year 2026
    // and remainder 11, so December 2026; index + 1 gives January 2027. The division and remainder
    // hold only while the index isn't negative.
    first = Date{static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1};
    after = Date{static_cast<int>((index + 1) / 12), static_cast<int>((index + 1) % 12) + 1, 1};
  } else {
    // Weekdays count from Sunday as 0, so this shifts them to days since Monday: Monday 1 gives 0,
    // Wednesday 3 gives 2, Sunday 0 gives 6.
    const int since_monday = (today.weekday() + 6) % 7;
    // From Wednesday 2026-12-16 with `back` 1 this goes back 2 + 7 days, to Monday 2026-12-07.
    first = today.plus_days(-since_monday - 7 * back);
    after = first.plus_days(7);
  }
  // Each bound is the local midnight of its own date, so a week or month with a clock change gets
  // its true length. One period's `to` is the next one's `from`, and no instant falls in both.
  Period period{.from = local_time::local_midnight(first), .to = local_time::local_midnight(after), .heading = {}};
  if (month) {
    period.heading = "Month of " + formatted("%B %Y", tm_of({.date = first}));
  } else {
    // `after` is the first day outside the week, so the heading names the day before it.
    period.heading = "Week of " + date_text(first) + " \u2013 " + date_text(after.plus_days(-1));
  }
  return period;
}

std::string report_text(const reports::Report& report, std::string_view heading, bool markdown, const Style& style) {
  // Totals as the window's report adds them: projects largest first (ties in order of first
  // appearance), done tasks grouped by project in order of first appearance.
  int64_t total = 0;
  // A vector searched by name instead of a map, because a map would lose the order of first
  // appearance that settles ties.
  std::vector<std::pair<std::string, int64_t>> projects;
  std::map<int64_t, int64_t> by_task;
  for (const auto& span : report.spans) {
    const int64_t length = span.end - span.start;
    total += length;
    const std::string name = span.project.empty() ? "No project" : span.project;
    auto it = std::ranges::find(projects, name, &std::pair<std::string, int64_t>::first);
    if (it == projects.end()) {
      projects.emplace_back(name, length);
    } else {
      it->second += length;
    }
    // Adds up only the report's own spans, so the time shown beside a done task is what the report
    // covers, not the task's whole tracked time.
    by_task[span.task_id] += length;
  }
  std::ranges::stable_sort(projects, [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::pair<std::string, std::vector<const Task*>>> done;
  for (const Task& task : report.done) {
    const std::string name = task.project.empty() ? "No project" : task.project;
    auto it = std::ranges::find(done, name, &std::pair<std::string, std::vector<const Task*>>::first);
    if (it == done.end()) {
      done.emplace_back(name, std::vector<const Task*>{&task});
    } else {
      it->second.push_back(&task);
    }
  }

  // The level counts only in Markdown; in plain text the deeper headings are written by the
  // callers, indented by two spaces.
  auto heading_line = [&](int level, std::string_view text) {
    if (markdown) return std::string(static_cast<size_t>(level), '#') + " " + std::string(text) + "\n\n";
    return style.bold(text) + "\n";
  };
  const std::string item = markdown ? "- " : "  ";
  std::string out = heading_line(1, heading);
  const std::string figures = markdown
                                  ? "**Done:** " + std::to_string(report.done.size()) + " \u00b7 **Time tracked:** " +
                                        text::duration(total) + " \u00b7 **Added:** " + std::to_string(report.added)
                                  : "Done " + std::to_string(report.done.size()) + " \u00b7 Time tracked " +
                                        text::duration(total) + " \u00b7 Added " + std::to_string(report.added);
  out += figures + (markdown ? "\n\n" : "\n");
  // The section is dropped when no project has time, but once it is shown, projects with zero
  // seconds are listed as well.
  if (std::ranges::any_of(projects, [](const auto& p) { return p.second > 0; })) {
    out += heading_line(2, "Time by project");
    for (const auto& [name, seconds] : projects) out += item + name + ": " + text::duration(seconds) + "\n";
    if (markdown) out += "\n";
  }
  if (!report.done.empty()) {
    out += heading_line(2, "Done");
    for (const auto& [project, tasks] : done) {
      out += markdown ? heading_line(3, project) : "  " + style.bold(project) + "\n";
      for (const Task* task : tasks) {
        // Looked up with contains first, since operator[] would add an entry for a task without
        // spans; such a task gets 0 and no time in brackets.
        const int64_t tracked = by_task.contains(task->id) ? by_task[task->id] : 0;
        out += (markdown ? item : item + "  ") + task->title +
               (tracked > 0 ? " (" + text::duration(tracked) + ")" : "") + "\n";
      }
      if (markdown) out += "\n";
    }
  }
  // Estimates are left out altogether when no task counted towards the total.
  if (const auto& estimates = report.estimates; estimates.total.tasks > 0) {
    out += heading_line(2, "Estimates");
    auto words = [](const reports::EstimateFigures& f) {
      return reports::estimate_words(f.estimated_minutes, f.tracked_seconds);
    };
    out += (markdown ? "" : "  ") + words(estimates.total) + (markdown ? "\n\n" : "\n");
    for (const auto& project : estimates.projects) {
      out += item + (project.project.empty() ? "No project" : project.project) + ": " + words(project.figures) + "\n";
    }
    if (markdown) out += "\n";
    out += markdown ? heading_line(3, "Furthest off") : "  " + style.bold("Furthest off") + "\n";
    for (const auto& task : estimates.furthest) {
      out += (markdown ? item : item + "  ") + task.title + ": " +
             reports::estimate_words(task.estimated_minutes, task.tracked_seconds) + "\n";
    }
    if (markdown) out += "\n";
  }
  if (!report.overdue.empty()) {
    out += heading_line(2, "Still open and overdue");
    for (const Task& task : report.overdue) {
      out += item + task.title + (task.project.empty() ? "" : " (" + task.project + ")") + "\n";
    }
    if (markdown) out += "\n";
  }
  // Markdown sections end with a blank line; the text itself ends with one line end.
  if (out.ends_with("\n\n")) out.pop_back();
  return out;
}

}  // namespace dayweaver::cli::detail
