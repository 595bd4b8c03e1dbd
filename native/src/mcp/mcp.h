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

#include <string>
#include <string_view>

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
bool handle_message(sql::Connection& db, std::string_view line, std::string& out);

}  // namespace dayweaver::mcp
