/*
 * Tests what the command line shows: which tasks make up today and in what order, where calendar
 * weeks and months begin and end, and the Markdown text of a report. The inputs are built in
 * memory, with the current instant passed in and the time zone fixed where days matter, so neither
 * a database nor the real clock is involved. Tasks are compared by id, periods by their bounds and
 * heading, and the report as one whole text.
 */
#include "cli/views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace dayweaver::cli::detail {
namespace {

using local_time::Date;
using plan::Task;

int64_t at(Date date, int hour, int minute) { return local_time::resolve(date, hour, minute).earliest; }

// The sort order equals the id, so the plan's own order is simply ascending ids and a different
// order in a result must come from the view.
Task task(int64_t id, std::string priority, std::string bucket = "today") {
  Task t;
  t.id = id;
  t.title = "Task " + std::to_string(id);
  t.priority = std::move(priority);
  t.bucket = std::move(bucket);
  t.sort_order = static_cast<double>(id);
  return t;
}

// Reduces the pointers to ids, so a failed comparison prints which tasks were listed and not their
// addresses.
std::vector<int64_t> ids(const std::vector<const Task*>& tasks) {
  std::vector<int64_t> out;
  out.reserve(tasks.size());
  for (const Task* t : tasks) out.push_back(t->id);
  return out;
}

TEST(Views, TodayIsOrderedAsThePageOrdersIt) {
  testkit::ScopedTz tz("America/New_York");
  const Date today{2026, 12, 18};
  const int64_t now = at(today, 10, 0);
  // Ids start at 1 and indexes at 0, so tasks[3] below is task 4.
  std::vector<Task> tasks = {task(1, "normal"),
                             task(2, "urgent"),
                             task(3, "low"),
                             task(4, "high", "backlog"),
                             task(5, "normal", "this_week"),
                             task(6, "normal"),
                             task(7, "normal"),
                             task(8, "normal", "this_week"),
                             task(9, "high")};
  tasks[3].due_at = at(today, 17, 0);               // due today from the backlog: for today
  tasks[4].due_at = at(today.plus_days(1), 17, 0);  // due tomorrow: not yet
  tasks[5].status = "done";                         // done this morning
  tasks[5].completed_at = at(today, 8, 0);
  tasks[6].status = "done";  // done yesterday
  // Only eleven hours before now, and still left out: what counts is the local calendar day, not
  // the last 24 hours.
  tasks[6].completed_at = at(today.plus_days(-1), 23, 0);
  tasks[7].timer_started_at = now - 60;  // a running timer leads, whatever its bucket
  tasks[8].timer_started_at = now - 120;

  const auto view = today_view(tasks, now);
  // Task 8 comes before 9 although 9 has the higher priority and the longer-running timer, so
  // neither of those decides the order here.
  EXPECT_EQ(ids(view.running), (std::vector<int64_t>{8, 9}));
  // Urgent 2, high 4, normal 1, low 3. Task 5 is missing because it is planned for this week and
  // due tomorrow.
  EXPECT_EQ(ids(view.open), (std::vector<int64_t>{2, 4, 1, 3}));  // by priority, then the plan's order
  EXPECT_EQ(ids(view.done), (std::vector<int64_t>{6}));
  // Joins the three groups in the order running, open, done, without sorting again across them.
  EXPECT_EQ(ids(view.all()), (std::vector<int64_t>{8, 9, 2, 4, 1, 3, 6}));
}

TEST(Views, PeriodsAreLocalCalendarWeeksFromMondayAndMonths) {
  testkit::ScopedTz tz("Europe/Berlin");
  const int64_t now = at({2027, 1, 2}, 12, 0);  // a Saturday
  struct Case {
    bool month;
    // How many periods before the current one. Counting months crosses years: 13 back from January
    // 2027 is December 2025.
    int64_t back;
    // `after` is the first day no longer in the period, while the heading names the last day
    // inside it: a week ending before 4 January is headed 01/03/27.
    Date first, after;
    std::string heading;
  } cases[] = {
      {false, 0, {2026, 12, 28}, {2027, 1, 4}, "Week of 12/28/26 \u2013 01/03/27"},
      {false, 1, {2026, 12, 21}, {2026, 12, 28}, "Week of 12/21/26 \u2013 12/27/26"},
      {true, 0, {2027, 1, 1}, {2027, 2, 1}, "Month of January 2027"},
      {true, 1, {2026, 12, 1}, {2027, 1, 1}, "Month of December 2026"},
      {true, 13, {2025, 12, 1}, {2026, 1, 1}, "Month of December 2025"},
  };
  for (const auto& c : cases) {
    const auto period = calendar_period(c.month, c.back, now);
    // The bounds are local midnights, worked out for each date, since a month that contains a
    // clock change isn't a whole number of 24-hour days.
    EXPECT_EQ(period.from, local_time::local_midnight(c.first)) << c.heading;
    EXPECT_EQ(period.to, local_time::local_midnight(c.after)) << c.heading;
    EXPECT_EQ(period.heading, c.heading);
  }
}

TEST(Views, TheReportsMarkdownIsTheWindowsExport) {
  reports::Report report;
  report.added = 3;
  Task write = task(1, "normal");
  write.title = "Write the report";
  write.project = "Work";
  Task milk = task(2, "normal");
  milk.title = "Buy milk";
  report.done = {write, milk};
  Task bank = task(3, "normal");
  bank.title = "Call the bank";
  // An overdue task shows its project in brackets on its own line, whereas done tasks are grouped
  // under a heading for each project.
  bank.project = "Home";
  report.overdue = {bank};
  // The times in the text come from these spans: 1200s is 20m, 5900 - 2000 = 3900s is 1h 5m, and
  // together 5100s make 1h 25m. Buy milk comes first here, yet the text puts Work ahead of "No
  // project", so the groups don't follow the order of the spans.
  report.spans = {{.task_id = 2, .title = "Buy milk", .project = "", .start = 0, .end = 1200},
                  {.task_id = 1, .title = "Write the report", .project = "Work", .start = 2000, .end = 5900}};
  EXPECT_EQ(report_text(report, "Week of 12/14/26 \u2013 12/20/26", true, Style{}),
            "# Week of 12/14/26 \u2013 12/20/26\n"
            "\n"
            "**Done:** 2 \u00b7 **Time tracked:** 1h 25m \u00b7 **Added:** 3\n"
            "\n"
            "## Time by project\n"
            "\n"
            "- Work: 1h 5m\n"
            "- No project: 20m\n"
            "\n"
            "## Done\n"
            "\n"
            "### Work\n"
            "\n"
            "- Write the report (1h 5m)\n"
            "\n"
            "### No project\n"
            "\n"
            "- Buy milk (20m)\n"
            "\n"
            "## Still open and overdue\n"
            "\n"
            "- Call the bank (Home)\n");
}

}  // namespace
}  // namespace dayweaver::cli::detail
