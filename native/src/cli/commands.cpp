// The command table and the run of one command line: CLI11 reads the words, each command
// opens the plan as the other modes do, and its answer goes to standard output as text or as
// the MCP tools' records.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/typed_dates.h"
#include "cli/views.h"
#include "mcp/mcp.h"
#include "plan/damage.h"
#include "plan/journal.h"
#include "plan/plan.h"
#include "reports/reports.h"
#include "routines/routines.h"
#include "support/clock.h"
#include "support/text.h"
#include "sync/sync.h"

namespace dayweaver::cli {
namespace {

using detail::Style;
using plan::Task;
using sql::Connection;

// The functions below hand these back as the exit status. A misread word gives 2 before anything
// is written; a request the plan turned down gives 1.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kWrongUsage = 2;
constexpr int64_t kDay = 86'400;
// SQLite's words when another connection kept the write lock past the busy timeout.
constexpr std::string_view kLocked = "database is locked";

// What the words of the command line asked for; each command reads its own members.
struct Words {
  // All commands bind their options to this one object, but parsing fills only what the chosen
  // command declared, so the other members keep these defaults.
  bool json = false;
  std::vector<std::string> text;  // add's title, note's body
  bool today = false, week = false, next = false, backlog = false;
  // An optional keeps "not given" apart from "given but empty": an absent --project filters
  // nothing in list, while an empty one keeps the tasks whose project is empty.
  std::optional<std::string> project, due, remind;
  std::optional<std::string> bucket, status;
  int64_t done_days = 0;
  std::vector<int64_t> ids;
  // Empty when stop is run without an id, which then means all running timers; show and start
  // declare it required and read it unchecked.
  std::optional<int64_t> id;
  std::string period;
  // Counts weeks or months back from the present one: 0 is the current period, 1 the one before.
  // The parser refuses negative numbers.
  int64_t previous = 0;
  bool markdown = false;
  bool csv = false;
};

// What a command works with once the words are read.
struct Run {
  // The words and the connection are borrowed from run(), whose locals outlive the command.
  const Words& words;
  Connection& db;
  // Read once per run, so the typed dates, the filters and the printed times of one command all
  // rest on the same instant.
  int64_t now = 0;
  Style style;
  detail::DayOrder day_order{};
};

// Written by length rather than through a format, so a percent sign in a title stays a percent
// sign and the text needs no terminator.
void say(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Prints and hands back the status in one step, so a command can end with `return refused(...)`.
// The precision in the format is needed because a string_view need not end in a null character.
int refused(std::string_view error) {
  std::fprintf(stderr, "dayweaver: %.*s\n", static_cast<int>(error.size()), error.data());
  return kRefused;
}

int wrong_usage(std::string_view error) {
  std::fprintf(stderr, "dayweaver: %.*s\n", static_cast<int>(error.size()), error.data());
  return kWrongUsage;
}

// Every change the command line makes, as the other modes make theirs: refused on a plan
// known to be damaged, the start-of-serving upkeep first, then one journalled change from the
// command line, whole or not at all, and a failure that shows damage marked for every mode.
template <class Change>
auto change(Connection& db, Change&& write) -> decltype(write(db)) {
  // The write must return a Result, since this function answers with the same type and an early
  // refusal has to fit in it. This check comes before the upkeep, so a plan known to be damaged
  // gets neither the upkeep nor the write.
  DW_TRY(plan::refuse_if_damaged(db));
  // As the other modes do before they serve. Its failure keeps no write from working, unless
  // another writer holds the plan: the write would only wait out the same lock again.
  if (auto upkeep = plan::upkeep_at_start(db, now_ts()); !upkeep && upkeep.error() == kLocked) {
    return fail(upkeep.error());
  }
  auto result = plan::journalled(db, plan::kFromCommandLine, write);
  // Ordinary refusals raised inside the write, such as "No timer is running.", come through here
  // too, not just database errors.
  if (!result) plan::note_failure(db, result.error());
  return result;
}

std::string quoted_title(const Task& task) { return "\u201c" + task.title + "\u201d"; }

// The shell has already split the line, so `dayweaver note call the bank` arrives as three words
// and becomes "call the bank". Spaces inside one quoted word are kept as typed.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// ---- Commands ----

int add(Run& run) {
  const Words& w = run.words;
  // Stays empty when no flag is given, which leaves the choice of bucket to create_task. The
  // parser lets at most one of the four flags through, so the order of these tests does not
  // matter.
  std::optional<std::string_view> bucket;
  if (w.today) bucket = "today";
  if (w.week) bucket = "this_week";
  if (w.next) bucket = "next_week";
  if (w.backlog) bucket = "backlog";
  plan::TaskPatch patch;
  // Both dates are read before the change begins, so a mistyped one ends with status 2 and no task
  // is created.
  if (w.due) {
    auto due = detail::read_due(*w.due, run.now, run.day_order);
    if (!due) return wrong_usage(due.error());
    patch.due_at = std::optional<int64_t>(*due);
  }
  if (w.remind) {
    auto remind = detail::read_moment(*w.remind, run.now, run.day_order);
    if (!remind) return wrong_usage(remind.error());
    patch.remind_at = std::optional<int64_t>(*remind);
  }
  const std::string title = joined(w.text);
  // Creating the task and setting its dates are two plan calls inside one change: if the dates are
  // refused, the new task does not stay behind without them.
  auto task = change(run.db, [&](Connection& db) -> Result<Task> {
    DW_ASSIGN_OR_RETURN(auto created, plan::create_task(db, title, bucket, w.project));
    if (!patch.due_at && !patch.remind_at) return created;
    return plan::update_task(db, created.id, patch);
  });
  if (!task) return refused(task.error());
  if (w.json) {
    say(mcp::task_answer(*task, false) + "\n");
  } else {
    say(detail::added_text(*task, run.style));
  }
  return kDone;
}

int today(Run& run) {
  // Tasks done since the last local midnight belong to today's list, so at 00:30 what was finished
  // at 23:00 is already gone from it. Like list, show and report, this reads the plan directly and
  // does not pass through change().
  const int64_t midnight = local_time::local_midnight(local_time::local_date(run.now));
  auto tasks = plan::list_tasks(run.db, midnight, plan::Details::none);
  if (!tasks) return refused(tasks.error());
  const auto view = detail::today_view(*tasks, run.now);
  if (run.words.json) {
    say(mcp::task_list_answer(view.all(), run.now) + "\n");
  } else {
    say(detail::today_text(view, run.now, run.style));
  }
  return kDone;
}

// Compares byte by byte and folds A to Z alone: "Home" matches "HOME", but "É" and "é" stay
// different.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The tasks list_tasks gives for the same filters: open ones, and those done in the last N days.
int list(Run& run) {
  const Words& w = run.words;
  // No task can have been done this late, so without --done-days the plan gives the open tasks
  // alone.
  int64_t since = std::numeric_limits<int64_t>::max();
  if (w.done_days > 0) {
    int64_t span = 0;
    // Counts back from now in steps of 86,400 seconds, not from midnight: 2 days give now -
    // 172,800. A number too large for the arithmetic, such as 10^15 days (8.64 x 10^19 seconds),
    // becomes the earliest possible instant and so takes in all done tasks instead of wrapping
    // round.
    if (__builtin_mul_overflow(w.done_days, kDay, &span) || __builtin_sub_overflow(run.now, span, &since)) {
      since = std::numeric_limits<int64_t>::min();
    }
  }
  auto tasks = plan::list_tasks(run.db, since, plan::Details::none);
  if (!tasks) return refused(tasks.error());
  // Holds pointers into `tasks`, which must therefore stay alive and unchanged until the answer is
  // printed. Filtering in place keeps the plan's order.
  std::vector<const Task*> kept;
  for (const auto& task : *tasks) {
    if (w.bucket && task.bucket != *w.bucket) continue;
    if (w.status && task.status != *w.status) continue;
    if (w.project && !same_ignoring_ascii_case(task.project, *w.project)) continue;
    kept.push_back(&task);
  }
  // With --json an empty result is still a record that a script can parse; "No tasks." is for the
  // text form.
  if (w.json) {
    say(mcp::task_list_answer(kept, run.now) + "\n");
    return kDone;
  }
  if (kept.empty()) say("No tasks.\n");
  for (const Task* task : kept) say(detail::task_row(*task, run.now, run.style, true));
  return kDone;
}

int show(Run& run) {
  auto task = plan::load_task(run.db, *run.words.id);
  if (!task) return refused(task.error());
  say(run.words.json ? mcp::task_answer(*task, true) + "\n" : detail::task_text(*task, run.now, run.style));
  return kDone;
}

// Each id in turn; one that is refused does not keep the others from being done.
int done(Run& run) {
  // Once an id is refused the status stays 1, whatever follows. With `done 3 99 4` and no task 99,
  // tasks 3 and 4 are marked done, #99 is named on standard error and the run ends with 1.
  int status = kDone;
  for (int64_t id : run.words.ids) {
    // Each id is a change of its own, so a later refusal does not undo the ones already done.
    auto task = change(run.db, [&](Connection& db) { return plan::update_task(db, id, {.status = "done"}); });
    if (!task) {
      status = refused("#" + std::to_string(id) + ": " + task.error());
      continue;
    }
    say(run.words.json ? mcp::task_answer(*task, false) + "\n" : "Done " + quoted_title(*task) + "\n");
  }
  return status;
}

int start(Run& run) {
  auto task = change(run.db, [&](Connection& db) -> Result<Task> {
    DW_ASSIGN_OR_RETURN(auto current, plan::load_task(db, *run.words.id));
    // toggle_timer flips the state, so without this check `start` on a running timer would stop
    // it.
    if (current.timer_started_at) return fail("The timer of " + quoted_title(current) + " is already running.");
    return plan::toggle_timer(db, current.id);
  });
  if (!task) return refused(task.error());
  say(run.words.json ? mcp::task_answer(*task, false) + "\n"
                     : "Started the timer of " + quoted_title(*task) + " (" + detail::time_text(run.now) + ")\n");
  return kDone;
}

// The named task's timer, or every running one.
int stop(Run& run) {
  auto stopped = change(run.db, [&](Connection& db) -> Result<std::vector<Task>> {
    std::vector<int64_t> ids;
    if (run.words.id) {
      DW_ASSIGN_OR_RETURN(auto task, plan::load_task(db, *run.words.id));
      // The mirror of the check in start: toggling a timer that is not running would start it.
      if (!task.timer_started_at) return fail("The timer of " + quoted_title(task) + " is not running.");
      ids.push_back(task.id);
    } else {
      // The farthest possible date leaves done tasks out, as in list without --done-days. The ids
      // are gathered first and toggled afterwards.
      DW_ASSIGN_OR_RETURN(auto tasks, plan::list_tasks(db, std::numeric_limits<int64_t>::max(), plan::Details::none));
      for (const auto& task : tasks) {
        if (task.timer_started_at) ids.push_back(task.id);
      }
      // Nothing to stop counts as a refusal, so a script sees status 1 rather than a silent
      // success.
      if (ids.empty()) return fail("No timer is running.");
    }
    std::vector<Task> out;
    // All timers are stopped in one change, unlike the ids of `done`: if one toggle fails, none of
    // them is kept as stopped and nothing is reported as stopped.
    for (int64_t id : ids) {
      DW_ASSIGN_OR_RETURN(auto task, plan::toggle_timer(db, id));
      out.push_back(std::move(task));
    }
    return out;
  });
  if (!stopped) return refused(stopped.error());
  for (const auto& task : *stopped) {
    say(run.words.json ? mcp::task_answer(task, false) + "\n"
                       : "Stopped the timer of " + quoted_title(task) + " (" + text::duration(task.tracked_seconds) +
                             " tracked)\n");
  }
  return kDone;
}

int note(Run& run) {
  const std::string body = joined(run.words.text);
  auto kept = change(run.db, [&](Connection& db) { return plan::create_note(db, body); });
  if (!kept) return refused(kept.error());
  say(run.words.json ? mcp::note_answer(text::trim(body)) + "\n" : std::string("Noted.\n"));
  return kDone;
}

int report(Run& run) {
  const Words& w = run.words;
  // Anything but "month" counts as a week here, which holds because the parser accepts just those
  // two words.
  const auto period = detail::calendar_period(w.period == "month", w.previous, run.now);
  // Built even when CSV is asked for, so a period the report refuses is refused in that form as
  // well.
  auto built = reports::build_report(run.db, period.from, period.to, run.now);
  if (!built) return refused(built.error());
  if (w.csv) {
    auto csv = reports::entries_csv(run.db, period.from, period.to);
    if (!csv) return refused(csv.error());
    say(*csv);
  } else if (w.json) {
    say(mcp::report_answer(*built) + "\n");
  } else {
    // Markdown gets a default Style instead of the terminal's, as its text is meant to be carried
    // elsewhere.
    say(detail::report_text(*built, period.heading, w.markdown, w.markdown ? Style{} : run.style));
  }
  return kDone;
}

// ---- The table ----

struct Command {
  std::string_view name;
  std::string_view description;
  // Declares the command's own options and ties them to members of Words; it runs for each command
  // before parsing, while `run` is called for the chosen one alone. Both are plain function
  // pointers, so the lambdas in the table cannot capture anything.
  void (*words)(CLI::App& command, Words& words);
  int (*run)(Run& run);
};

// Refuses a --bucket or --status that is not one of the plan's words, in the plan's words.
CLI::Validator plan_word(Status (*check)(std::string_view), std::string_view what) {
  return CLI::Validator(
      [check](std::string& value) {
        // CLI11 takes an empty string as accepted and any other text as the error to show. Such an
        // error ends the run with status 2, before the plan is opened.
        auto checked = check(value);
        return checked ? std::string() : checked.error();
      },
      std::string(what));
}

// required() is what allows show and start to read the id without checking that it is there.
void task_id(CLI::App& command, Words& w) { command.add_option("id", w.id, "The task's id")->required(); }

const std::vector<Command>& commands() {
  // Static, because run() keeps a pointer to the chosen row and its callbacks hold references to
  // rows while parsing.
  static const std::vector<Command> table = {
      {"add", "Add a task (to Today unless told otherwise)",
       [](CLI::App& c, Words& w) {
         c.add_option("title", w.text, "The task's title")->required();
         auto* today = c.add_flag("--today", w.today, "Plan it for today (the default)");
         auto* week = c.add_flag("--week", w.week, "Plan it for this week");
         auto* next = c.add_flag("--next", w.next, "Plan it for next week");
         auto* backlog = c.add_flag("--backlog", w.backlog, "Put it in the backlog");
         // CLI11 applies an exclusion in both directions, so these three lines cover all six pairs
         // of flags. A new bucket flag has to be excluded from each of the others, or add() would
         // quietly take the last one it tests.
         today->excludes(week)->excludes(next)->excludes(backlog);
         week->excludes(next)->excludes(backlog);
         next->excludes(backlog);
         c.add_option("--project", w.project, "Its project");
         c.add_option("--due", w.due, "When it is due: 2027-01-15, 1/15/2027, tomorrow, fri ...");
         c.add_option("--remind", w.remind, "When to remind: \"tomorrow 9:00\", \"fri 5pm\", 17:00 ...");
       },
       add},
      {"today", "The Today list as the window orders it: running timers, what is for today, what was done",
       [](CLI::App&, Words&) {}, today},
      {"list", "Open tasks (and those done lately), in the plan's order",
       [](CLI::App& c, Words& w) {
         c.add_option("--bucket", w.bucket, "Only those planned for: today, this_week, next_week or backlog")
             ->check(plan_word(plan::check_bucket, "BUCKET"));
         c.add_option("--status", w.status, "Only those with status: todo, in_progress, waiting or done")
             ->check(plan_word(plan::check, "STATUS"));
         c.add_option("--project", w.project, "Only those of this project (any case)");
         c.add_option("--done-days", w.done_days, "Also tasks done in the last N days")->check(CLI::NonNegativeNumber);
       },
       list},
      {"show", "One task with its notes, files and updates", task_id, show},
      {"done", "Mark tasks done (stops their timers)",
       [](CLI::App& c, Words& w) { c.add_option("ids", w.ids, "The tasks' ids")->required(); }, done},
      {"start", "Start a task's timer", task_id, start},
      {"stop", "Stop a task's timer, or every running one",
       [](CLI::App& c, Words& w) { c.add_option("id", w.id, "The task's id (all running timers without one)"); }, stop},
      {"note", "Keep a quick note", [](CLI::App& c, Words& w) { c.add_option("text", w.text, "The note")->required(); },
       note},
      {"report", "What got done and where the time went this week or month",
       [](CLI::App& c, Words& w) {
         c.add_option("period", w.period, "week or month")->required()->check(CLI::IsMember({"week", "month"}));
         c.add_option("--previous", w.previous, "N weeks or months back (1 is the last one)")
             ->check(CLI::NonNegativeNumber);
         auto* markdown = c.add_flag("--markdown", w.markdown, "As Markdown, as the window exports it");
         // get_option throws if the option is not there, so run() has to add --json to the command
         // before it calls this function.
         markdown->excludes(c.get_option("--json"));
         auto* csv = c.add_flag("--csv", w.csv, "Each time entry of the period as CSV, for a spreadsheet");
         csv->excludes(c.get_option("--json"))->excludes(markdown);
       },
       report},
  };
  return table;
}

Result<Connection> open_the_plan() {
  DW_ASSIGN_OR_RETURN(auto path, plan::default_database_path());
  std::error_code ignored;  // a real problem shows when the database is opened
  // On a first run the folder may not exist yet, and SQLite does not create missing folders for a
  // database file.
  std::filesystem::create_directories(path.parent_path(), ignored);
  return plan::open_plan(path.string(), {routines::initialize, sync::initialize});
}

}  // namespace

bool is_command_line(std::span<const char* const> args) {
  // A missing or empty first word leaves the start to the window. run() relies on this test, as it
  // reads the first word and its first character without checking again.
  if (args.size() < 2 || !args[1]) return false;
  const std::string_view first = args[1];
  // A word that is no command is a mistyped one, told so, rather than a window opened.
  return first == "--help" || first == "-h" || first == "--version" || (!first.empty() && first[0] != '-');
}

// Call this only when is_command_line() has answered true for the same arguments.
int run(std::span<const char* const> args) {
  // Day names, AM and PM words and the order of date fields come from LC_TIME, so this must come
  // before any typed date is read. The other categories stay as they were; numbers, for one, keep
  // their decimal point.
  std::setlocale(LC_TIME, "");
  std::setlocale(LC_CTYPE, "");

  // CLI11 would only say that a command is needed.
  if (const std::string_view first = args[1];
      first[0] != '-' &&
      std::ranges::none_of(commands(), [&](const Command& command) { return command.name == first; })) {
    return wrong_usage("\u201c" + std::string(first) +
                       "\u201d is not a command. Run dayweaver --help for the commands.");
  }

  // Declared before the app because its options write straight into these members during parsing.
  Words words;
  CLI::App app("Plan your day, keep your routines and see where your time went.", "dayweaver");
  app.set_version_flag("--version", std::string("dayweaver ") + DAYWEAVER_VERSION, "Print the version and end");
  app.require_subcommand(1);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Positionals", "Arguments");
  app.footer(
      "Run a command with --help for its words. Without a command Dayweaver opens its window; "
      "with --mcp it serves the plan to AI clients.\nExit status: 0 done, 1 refused, 2 wrong usage.");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("dayweaver: ") + e.what() + "\nRun with --help for more.\n";
  });
  const Command* chosen = nullptr;
  for (const auto& command : commands()) {
    CLI::App* sub = app.add_subcommand(std::string(command.name), std::string(command.description));
    sub->group("Commands");
    // Added ahead of the command's own words, since report looks this option up to exclude it.
    sub->add_flag("--json", words.json, "Answer with the records the MCP tools give, one JSON text a line");
    command.words(*sub, words);
    // The callback just notes the choice; the command runs after parsing, outside the try block.
    // The captured reference is to a row of the static table, so the pointer stays good after the
    // loop.
    sub->callback([&chosen, &command] { chosen = &command; });
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    // exit() prints the help, version or error text and answers 0 for the first two. CLI11's other
    // codes, which vary with the kind of error, are folded into the one status for wrong usage.
    const int code = app.exit(e);
    return code == 0 ? kDone : kWrongUsage;
  }
  if (!chosen) return kWrongUsage;

  // Opened only after the words have parsed, so --help, --version and a mistyped option neither
  // create nor touch the plan file.
  auto db = open_the_plan();
  if (!db) return refused(db.error());
  Run run{.words = words,
          .db = *db,
          .now = now_ts(),
          .style = detail::style_for_stdout(),
          .day_order = detail::locale_day_order()};
  return chosen->run(run);
}

}  // namespace dayweaver::cli
