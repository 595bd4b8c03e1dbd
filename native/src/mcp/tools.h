#pragma once
// The tool set and what the tools share: reading arguments, writing tasks for a model, local
// dates as text. Internal to mcp/.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/journal.h"
#include "plan/records.h"
#include "support/args.h"
#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::mcp::detail {

// The words joined by ", ", the last two by `last_separator` ("a, b or c").
std::string list_of_words(std::span<const std::string_view> words, std::string_view last_separator);

// The definitions "tools/list" answers, in the order of the tool table, built anew per call.
std::vector<json> tool_definitions();

// What a tool does to the plan, from which its hints to clients follow.
enum class Effect {
  reads,    // nothing
  adds,     // something new, beside what is there
  changes,  // what is there, overwritten
  toggles,  // a state that turns over with each call
};

// One definition: name, title, description, an object input schema that allows no other
// properties, and the annotations (title and hints) that follow from `effect`.
json tool(std::string_view name, std::string_view title, std::string_view description, json properties,
          const std::vector<std::string_view>& required, Effect effect);

// Runs the tool called `name` (exact match). Arguments that are not an object count as an
// empty object. Answers the tool's result, a JSON object as compact text (as append_json
// writes it), or the error text the client is shown.
// A tool that writes runs as one journalled change from `origin`: whole or not at all.
Result<std::string> call_tool(sql::Connection& db, std::string_view name, const json& arguments,
                              const plan::Origin& origin = plan::Origin{"mcp", ""});

// The task fields of a tool's arguments as a patch: texts as given (null as absent; another
// type is refused with the argument's name), "estimate_minutes"
// (integer, or null to clear), "due_date" (YYYY-MM-DD, due at 17:00 local time; "" clears)
// and "remind_at" (local YYYY-MM-DDTHH:MM; "" clears). Never sets the sort order.
Result<plan::TaskPatch> patch_from(const Args& args);

// Appends the form of a task shown to a model, as compact JSON text: local dates, whole
// minutes. The detailed form adds the whole notes, the attached files and the updates; the
// brief one at most the first 280 characters of non-empty notes.
void append_task_summary(std::string& out, const plan::Task& task, bool detailed);

// The local date ("2026-03-05") and date and time ("2026-03-05T14:30") of an instant as a
// model is shown them; empty for instants outside the years 1 to 9999.
std::string local_date_text(int64_t instant);
std::string local_datetime_text(int64_t instant);

// The first instant of a local date written YYYY-MM-DD (white space around it is ignored):
// its midnight, or where the clocks skip midnight, the moment they land. Fails for any other
// text.
Result<int64_t> day_start(std::string_view text);

}  // namespace dayweaver::mcp::detail
