// The Routine record: reading the save command's JSON, writing JSON, and mapping a table row.
#include <algorithm>

#include "routines/routines.h"
#include "support/text.h"

namespace dayweaver::routines {
namespace {

// The message gives the kind of the value found, through json_kind, and not the value itself.
std::string key_error(const char* key, const char* expected, const json& found) {
  return std::string("`") + key + "` must be " + expected + ", not " + json_kind(found);
}

// Used for `title` and `days` alone; any other key may be left out, and the Routine then keeps its
// default.
std::string missing(const char* key) { return std::string("missing field `") + key + "`"; }

// A present key must hold a string; null is refused like any other wrong type.
Status read_string(const json& object, const char* key, std::string& out) {
  // An absent key leaves `out` untouched, so the default survives: without `priority` the routine
  // stays "normal".
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (!it->is_string()) return fail(key_error(key, "a string", *it));
  out = it->get<std::string>();
  return {};
}

// Null and an absent key both leave `out` as it was, which is empty in a fresh Routine. Only the
// type is checked here: save_routine refuses a negative estimate or a minute outside the day.
Status read_optional_integer(const json& object, const char* key, std::optional<int64_t>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  auto value = strict_i64(*it);
  if (!value) return fail(key_error(key, "a 64-bit integer or null", *it));
  out = *value;
  return {};
}

// Appends in the order given and keeps duplicates; save_routine later sorts them, drops repeats
// and drops values above 6. A bad element may leave earlier ones in `out`, which does no harm
// because routine_from_json gives up the whole Routine on an error.
Status read_days(const json& days, std::vector<uint8_t>& out) {
  if (!days.is_array()) return fail(key_error("days", "an array of integers from 0 to 255", days));
  for (const json& element : days) {
    auto value = strict_i64(element);
    if (!value) return fail("`days` must hold integers from 0 to 255, not " + json_kind(element));
    // The range must be checked before the cast below: 256 would wrap to 0 and turn into Sunday.
    // The message shows the number, since its kind is right and only its size is wrong.
    if (*value < 0 || *value > 255) {
      return fail("`days` must hold integers from 0 to 255, not " + std::to_string(*value));
    }
    out.push_back(static_cast<uint8_t>(*value));
  }
  return {};
}

// One piece of the stored `days` text: optional blanks, an optional "+", then decimal digits
// worth at most 255. Anything else answers nothing.
std::optional<uint8_t> day_number(std::string_view piece) {
  piece = text::trim(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  // A blank piece or a lone "+" has to stop here, or the loop would be skipped and answer 0, which
  // is Sunday.
  if (piece.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps `value` at 2559 or less (255 * 10 + 9), so a long run of
    // digits cannot overflow it. "256" goes 2, 25, 256 and is refused; "007" passes as 7.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

// Fields are read in a fixed order and the first bad one ends the reading, so a value with several
// mistakes reports only the earliest.
Result<Routine> routine_from_json(const json& value) {
  if (!value.is_object()) return fail("expected a routine object, not " + json_kind(value));
  Routine routine;
  DW_TRY(read_optional_integer(value, "id", routine.id));

  // read_string accepts an absent key, so a required one has to be looked up first.
  auto title = value.find("title");
  if (title == value.end()) return fail(missing("title"));
  DW_TRY(read_string(value, "title", routine.title));
  DW_TRY(read_string(value, "project", routine.project));
  DW_TRY(read_string(value, "priority", routine.priority));
  DW_TRY(read_optional_integer(value, "estimate_minutes", routine.estimate_minutes));

  auto days = value.find("days");
  if (days == value.end()) return fail(missing("days"));
  DW_TRY(read_days(*days, routine.days));

  DW_TRY(read_optional_integer(value, "remind_minute", routine.remind_minute));
  if (auto active = value.find("active"); active != value.end()) {
    if (!active->is_boolean()) return fail(key_error("active", "a boolean", *active));
    routine.active = active->get<bool>();
  }
  // Accepts any string without checking that it is a date. Saving never binds this field, so what
  // a caller sends here does not reach the table.
  if (auto last = value.find("last_run_on"); last != value.end() && !last->is_null()) {
    if (!last->is_string()) return fail(key_error("last_run_on", "a string or null", *last));
    routine.last_run_on = last->get<std::string>();
  }
  return routine;
}

ordered_json to_json(const Routine& routine) {
  // Tests whether a value is present, not whether it is zero: a reminder at minute 0 is written as
  // 0, and only an empty optional becomes null.
  auto nullable = [](const auto& value) { return value ? ordered_json(*value) : ordered_json(nullptr); };
  ordered_json days = ordered_json::array();
  for (uint8_t day : routine.days) days.push_back(static_cast<int>(day));
  ordered_json j;
  j["id"] = nullable(routine.id);
  j["title"] = routine.title;
  j["project"] = routine.project;
  j["priority"] = routine.priority;
  j["estimate_minutes"] = nullable(routine.estimate_minutes);
  j["days"] = std::move(days);
  j["remind_minute"] = nullable(routine.remind_minute);
  j["active"] = routine.active;
  j["last_run_on"] = nullable(routine.last_run_on);
  return j;
}

// Keeps the order of the list; an empty one gives [] and not null.
ordered_json to_json(const std::vector<Routine>& routines) {
  ordered_json array = ordered_json::array();
  for (const Routine& routine : routines) array.push_back(to_json(routine));
  return array;
}

Result<Routine> row_to_routine(sql::Statement& statement) {
  sql::Row row = statement.row();
  Routine routine;
  routine.id = row.i64("id");
  routine.title = row.text("title");
  routine.project = row.text("project");
  routine.priority = row.text("priority");
  routine.estimate_minutes = row.opt_i64("estimate_minutes");
  std::string days = row.text("days");
  routine.remind_minute = row.opt_i64("remind_minute");
  routine.active = row.i64("active") != 0;
  routine.last_run_on = row.opt_text("last_run_on");
  // One check covers all the column reads above, and it comes before `days` is split, so a failed
  // read is not taken for a routine without days.
  DW_TRY(row.status());

  std::string_view rest = days;
  // Each turn takes the text up to the next comma, and the last piece, which has none, ends the
  // loop. " 1,x,,+3" gives 1 and 3, as "x" and the empty piece are skipped; an empty text is one
  // empty piece and gives no days.
  for (;;) {
    size_t comma = rest.find(',');
    if (auto day = day_number(rest.substr(0, comma))) routine.days.push_back(*day);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return routine;
}

}  // namespace dayweaver::routines
