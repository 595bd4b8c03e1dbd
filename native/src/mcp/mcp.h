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
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plan/journal.h"
#include "plan/records.h"
#include "reports/reports.h"
#include "support/sqlite.h"

namespace dayweaver::mcp {

// ---- Server ----

// Runs the whole MCP mode: opens the plan database at plan::default_database_path() (creating its folder
// and schema), then answers one request line at a time until standard input ends or is not
// UTF-8, and returns. On a start-up failure it writes one line to standard error and ends the
// process with exit status 1.
void serve();

// Appends the reply to one received line (as read, without its line end) to `out`: one
// compact JSON text, without a line end. Answers false, and appends nothing, when no reply is
// due (a notification: a message without "id", whatever its method).
// `client` is what the client said of itself on initialize; its writes are journalled under it.
struct Client {
  plan::Origin origin{"mcp", ""};
};
bool handle_message(sql::Connection& db, Client& client, std::string_view line, std::string& out);

// ---- The tools' records ----
// The answers the tools give, for the other ways into the plan whose output scripts read (the
// command line's --json): compact JSON text, object members in byte order of their keys, local
// dates, whole minutes.

// A task as get_task (detailed) and the tools that change a task (brief) answer it.
std::string task_answer(const plan::Task& task, bool detailed);
// The tasks as list_tasks answers them (brief), with the local date of `now` as "today", and for
// one page of a longer list, how many `more` follow it.
std::string task_list_answer(std::span<const plan::Task* const> tasks, int64_t now,
                             std::optional<size_t> more = std::nullopt);
// What time_report answers for the report's period, with the period's entries as CSV when given.
std::string report_answer(const reports::Report& report, std::optional<std::string_view> csv = {});
// What add_note answers for a note kept as `body`.
std::string note_answer(std::string_view body);

}  // namespace dayweaver::mcp
