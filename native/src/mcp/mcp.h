#pragma once
// The MCP server mode: JSON-RPC 2.0 over standard input and output, one message per line,
// offering the plan tools to AI clients (coding assistants, chat apps) that start
// `dayweaver --mcp` as a child process.
//
// Threading: one thread, one connection. Requests are handled strictly in arrival order and
// each reply is written before the next line is read. Other processes (the desktop app, a
// second server) may use the same database file; SQLite's locking and the connection's busy
// timeout arbitrate.
//
// Output: standard output carries replies only, each one compact JSON line with the members
// of every object in byte order of their keys; standard error carries only the two start-up
// failures. Nothing is logged.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/records.h"
#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::mcp {

// ---- Server ----

// Runs the whole MCP mode: opens the plan database at default_db_path() (creating its folder
// and schema), then answers one request line at a time until standard input ends or is not
// UTF-8, and returns. On a start-up failure it writes one line to standard error and ends the
// process with exit status 1.
void serve();

// Appends the reply to one received line (as read, without its line end) to `out`: one
// compact JSON text, without a line end. Answers false, and appends nothing, when no reply is
// due (a notification: a message without "id", whatever its method).
bool handle_message(sql::Connection& db, std::string_view line, std::string& out);

// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}.
json error_reply(json id, int64_t code, std::string_view message);

// ---- JSON text ----
// Replies are written as text straight from the values, never through the JSON library's
// dump: list_tasks answers with every open task twice over (as text and as structure).

// Appends `value` as compact JSON text: non-ASCII characters as they are, invalid UTF-8
// replaced by U+FFFD, object members in byte order of their keys. The same text as the JSON
// library's own dump, written several times faster.
void append_json(std::string& out, const json& value);

// Appends `text` as a JSON string, exactly as append_json writes a string value.
void append_json_string(std::string& out, std::string_view text);

// Appends, as a JSON string, the value of the compact JSON text `compact` (as append_json
// writes it) indented by two spaces per level: the JSON library's dump(2) of that value,
// made from the text in one pass.
void append_indented_string(std::string& out, std::string_view compact);

// Writes one JSON object into `out` member by member. Keys are the caller's own plain ASCII
// names, given in byte order (the order of every object the server writes); each key() is
// followed by exactly one value appended to the string it answers, which is `out`.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  std::string& key(std::string_view name) {
    out_ += first_ ? "\"" : ",\"";
    first_ = false;
    out_ += name;
    out_ += "\":";
    return out_;
  }
  void close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The desktop app's database file: the per-user data folder ($XDG_DATA_HOME, else
// ~/.local/share; on macOS ~/Library/Application Support) joined with
// "com.harrowly.dayweaver/dayweaver.sqlite". Nothing when no home folder can be found.
std::optional<std::filesystem::path> default_db_path();

// ---- Tools ----

// The definitions "tools/list" answers, in the order of the tool table, built anew per call.
std::vector<json> tool_definitions();

// One definition: name, description, an object input schema that allows no other properties,
// and the read-only / non-destructive annotations.
json tool(std::string_view name, std::string_view description, json properties,
          const std::vector<std::string_view>& required, bool read_only);

// Runs the tool called `name` (exact match). Arguments that are not an object count as an
// empty object. Answers the tool's result, a JSON object as compact text (as append_json
// writes it), or the error text the client is shown.
Result<std::string> call_tool(sql::Connection& db, std::string_view name, const json& arguments);

// The member's text when `args` has `key` holding a JSON string.
std::optional<std::string> str_arg(const json& args, std::string_view key);

// The task fields of a tool's arguments as a patch: texts as given, "estimate_minutes"
// (integer, or null to clear), "due_date" (YYYY-MM-DD, due at 17:00 local time; "" clears)
// and "remind_at" (local YYYY-MM-DDTHH:MM; "" clears). Never sets the sort order.
Result<plan::TaskPatch> patch_from(const json& args);

// Appends the form of a task shown to a model, as compact JSON text: local dates, whole
// minutes. The detailed form adds the whole notes, the attached files and the updates; the
// brief one at most the first 280 characters of non-empty notes.
void append_task_summary(std::string& out, const plan::Task& task, bool detailed);

// The local date ("2026-03-05") and date and time ("2026-03-05T14:30") of an instant; empty
// for instants outside the years 1 to 9999.
std::string local_date(int64_t instant);
std::string local_datetime(int64_t instant);

// The first instant of a local date written YYYY-MM-DD (white space around it is ignored).
// Fails for any other text and when local midnight of that date does not exist.
Result<int64_t> day_start(std::string_view text);

}  // namespace dayweaver::mcp
