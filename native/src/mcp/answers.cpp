// Turning tool arguments into plan values and plan records into the tools' answers: local
// date texts instead of Unix times, whole minutes instead of seconds.
#include <cstdio>
#include <limits>

#include "mcp/tools.h"
#include "mcp/wire.h"
#include "support/clock.h"
#include "support/local_time.h"
#include "support/text.h"

namespace dayweaver::mcp::detail {
namespace {

using local_time::Date;
using local_time::Resolved;

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: beyond them a year has no four-digit form.
constexpr int64_t kFirstInstant = -62'135'596'800;
constexpr int64_t kLastInstant = 253'402'300'799;
// The cut for notes in a brief summary; a detailed one carries them whole.
constexpr size_t kBriefNotesChars = 280;
constexpr int64_t kDueHour = 17;

// Nothing inside the text is escaped: the result goes into error messages, and those are escaped
// when a reply is written as JSON.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

// Takes exactly two ASCII digits, so a sign or a space is refused. `out` is already written when
// the range check fails ("24" with a max of 23 leaves 24 in it), so callers must go by the answer
// and not by `out`.
bool two_digits(std::string_view text, size_t at, int max, int& out) {
  if (at + 2 > text.size()) return false;
  char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  out = (a - '0') * 10 + (b - '0');
  return out <= max;
}

struct WallTime {
  Date date;
  int hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DDTHH:MM", "YYYY-MM-DD HH:MM" or "YYYY-MM-DDTHH:MM:SS".
std::optional<WallTime> parse_wall_time(std::string_view text) {
  // The lengths of the forms without and with seconds. Checking them first is what makes the fixed
  // positions below (10, 13 and 16) valid to index.
  if (text.size() != 16 && text.size() != 19) return std::nullopt;
  auto date = Date::parse_iso(text.substr(0, 10));
  if (!date) return std::nullopt;
  char separator = text[10];
  bool with_seconds = text.size() == 19;
  // A space may stand for the T only in the short form: "2025-03-01 09:30" passes, "2025-03-01
  // 09:30:00" does not.
  if (separator != 'T' && (separator != ' ' || with_seconds)) return std::nullopt;
  WallTime wall{*date};
  if (!two_digits(text, 11, 23, wall.hour) || text[13] != ':' || !two_digits(text, 14, 59, wall.minute)) {
    return std::nullopt;
  }
  // The largest second is 59, so a leap second written as 60 is refused.
  if (with_seconds && (text[16] != ':' || !two_digits(text, 17, 59, wall.second))) return std::nullopt;
  return wall;
}

// The earlier instant of a wall time that occurs twice; nothing for one in a gap.
std::optional<int64_t> earliest(const Date& date, int hour, int minute, int second) {
  Resolved r = local_time::resolve(date, hour, minute, second);
  if (r.kind == Resolved::Kind::none) return std::nullopt;
  return r.earliest;
}

// Two refusals with different meanings: the first is for text of the wrong shape, the second for a
// well-formed time that the local clock skips, such as one inside the hour lost in spring.
Result<int64_t> remind_time(std::string_view given) {
  std::string_view text = text::trim(given);
  auto wall = parse_wall_time(text);
  if (!wall) return fail(quoted(text) + " isn't a YYYY-MM-DDTHH:MM time.");
  auto at = earliest(wall->date, wall->hour, wall->minute, wall->second);
  if (!at) return fail(quoted(text) + " isn't a valid local time.");
  return *at;
}

// A due date means 17:00 local time on that day. On a day when the clocks change, 17:00 is not
// midnight plus 17 hours, so the wall time itself is resolved: a day whose midnight is skipped
// still has its 17:00.
Result<int64_t> due_time(std::string_view text) {
  auto date = Date::parse_iso(text::trim(text));
  if (!date) return fail(quoted(text) + " isn't a YYYY-MM-DD date.");
  auto at = earliest(*date, kDueHour, 0, 0);
  if (!at) return fail(quoted(text) + " isn't a valid local date.");
  return *at;
}

// An instant outside the four-digit years gives an empty text, not an error, so one odd record
// does not spoil a whole list.
std::string format(int64_t instant, bool with_time) {
  if (instant < kFirstInstant || instant > kLastInstant) return "";
  auto local = local_time::local_datetime(instant);
  std::string out = local.date.iso();
  if (with_time) {
    // Room for the six characters of "T09:05" and the terminating zero.
    char time[8];
    std::snprintf(time, sizeof time, "T%02d:%02d", local.hour, local.minute);
    out += time;
  }
  return out;
}

// An absent instant becomes null, while one that `format` cannot write becomes "", so the two stay
// apart for the client.
void append_optional_text(std::string& out, const std::optional<int64_t>& instant, bool with_time) {
  if (instant) {
    append_json_string(out, format(*instant, with_time));
  } else {
    out += "null";
  }
}

void append_optional_integer(std::string& out, const std::optional<int64_t>& value) {
  if (value) {
    append_json(out, *value);
  } else {
    out += "null";
  }
}

// Seconds already tracked plus the share of a running timer, in whole minutes; sums that do not
// fit saturate instead of wrapping.
int64_t tracked_minutes(const plan::Task& task) {
  int64_t seconds = task.tracked_seconds;
  if (task.timer_started_at) {
    int64_t running = 0;
    // The order of the tests matters. A start that lies in the future, as after the clock was set
    // back, gives a negative run and adds nothing. Only a positive run is added, and if that sum
    // overflows, the wrapped value left in `seconds` is replaced by the largest one.
    if (!__builtin_sub_overflow(now_ts(), *task.timer_started_at, &running) && running > 0 &&
        __builtin_add_overflow(seconds, running, &seconds)) {
      seconds = std::numeric_limits<int64_t>::max();
    }
  }
  // Rounds down, after the running part is added: 90 tracked seconds and a run of 45 make 135,
  // which is 2 minutes.
  return seconds / 60;
}

}  // namespace

std::string local_date_text(int64_t instant) { return format(instant, false); }
std::string local_datetime_text(int64_t instant) { return format(instant, true); }

Result<int64_t> day_start(std::string_view text) {
  auto date = Date::parse_iso(text::trim(text));
  if (!date) return fail(quoted(text) + " isn't a YYYY-MM-DD date.");
  // Where the clocks skip midnight, the day starts when they land.
  return local_time::local_midnight(*date);
}

// Each field of the patch tells "not given" from "given". For the estimate, the due date and the
// reminder there is a second level: an outer optional that holds an empty inner one means the
// field is to be cleared. The first bad argument ends the reading, and nothing is written here.
Result<plan::TaskPatch> patch_from(const Args& args) {
  plan::TaskPatch patch;
  DW_ASSIGN_OR_RETURN(patch.title, args.optional_string("title"));
  DW_ASSIGN_OR_RETURN(patch.notes, args.optional_string("notes"));
  DW_ASSIGN_OR_RETURN(patch.status, args.optional_string("status"));
  DW_ASSIGN_OR_RETURN(patch.priority, args.optional_string("priority"));
  DW_ASSIGN_OR_RETURN(patch.bucket, args.optional_string("bucket"));
  DW_ASSIGN_OR_RETURN(patch.project, args.optional_string("project"));

  if (auto minutes = args.value("estimate_minutes")) {
    // A null clears the estimate, whereas leaving the argument out never enters this block and
    // keeps the old one.
    if (minutes->is_null()) {
      patch.estimate_minutes = std::optional<int64_t>();
    } else if (auto whole = strict_i64(*minutes)) {
      patch.estimate_minutes = whole;
    } else {
      return fail("estimate_minutes must be a whole number.");
    }
  }
  DW_ASSIGN_OR_RETURN(auto due, args.optional_string("due_date"));
  if (due) {
    // Only a string of no characters clears the date. A single space goes on to `due_time`, which
    // trims it and finds no date to read.
    if (due->empty()) {
      patch.due_at = std::optional<int64_t>();
    } else {
      DW_ASSIGN_OR_RETURN(auto at, due_time(*due));
      patch.due_at = std::optional<int64_t>(at);
    }
  }
  DW_ASSIGN_OR_RETURN(auto remind, args.optional_string("remind_at"));
  if (remind) {
    if (remind->empty()) {
      patch.remind_at = std::optional<int64_t>();
    } else {
      DW_ASSIGN_OR_RETURN(auto at, remind_time(*remind));
      patch.remind_at = std::optional<int64_t>(at);
    }
  }
  return patch;
}

// The members appear in the order of these calls, so a new one must be put at its place in byte
// order. It also belongs in `task_output` in tools.cpp, which declares this shape to clients.
void append_task_summary(std::string& out, const plan::Task& task, bool detailed) {
  ObjectWriter summary(out);
  append_json_string(summary.key("bucket"), task.bucket);
  append_optional_text(summary.key("completed"), task.completed_at, true);
  append_optional_text(summary.key("due_date"), task.due_at, false);
  append_optional_integer(summary.key("estimate_minutes"), task.estimate_minutes);
  if (detailed) {
    summary.key("files") += '[';
    for (size_t i = 0; i < task.files.size(); ++i) {
      if (i) out += ',';
      // The inner writer appends to the same text as `summary`, so it must be closed before the
      // next comma or bracket is added.
      ObjectWriter file(out);
      append_json(file.key("exists"), task.files[i].exists);
      append_json_string(file.key("name"), task.files[i].name);
      append_json_string(file.key("path"), task.files[i].path);
      file.close();
    }
    out += ']';
  }
  append_json(summary.key("from_routine"), task.routine_id.has_value());
  append_json(summary.key("id"), task.id);
  if (detailed) {
    // Detailed answers carry the notes even when empty, because their schema requires the member;
    // brief ones may leave it out.
    append_json_string(summary.key("notes"), task.notes);
  } else if (!task.notes.empty()) {
    append_json_string(summary.key("notes"), text::first_chars(task.notes, kBriefNotesChars));
  }
  append_json_string(summary.key("priority"), task.priority);
  append_json_string(summary.key("project"), task.project);
  append_optional_text(summary.key("remind_at"), task.remind_at, true);
  append_json_string(summary.key("status"), task.status);
  append_json(summary.key("timer_running"), task.timer_started_at.has_value());
  append_json_string(summary.key("title"), task.title);
  append_json(summary.key("tracked_minutes"), tracked_minutes(task));
  if (detailed) {
    summary.key("updates") += '[';
    for (size_t i = 0; i < task.comments.size(); ++i) {
      if (i) out += ',';
      ObjectWriter update(out);
      append_json_string(update.key("at"), local_datetime_text(task.comments[i].created_at));
      append_json_string(update.key("body"), task.comments[i].body);
      update.close();
    }
    out += ']';
  }
  summary.close();
}

}  // namespace dayweaver::mcp::detail
