#pragma once
// The command line: the plan from a terminal or a script (`dayweaver add`, `today`, `list`,
// `show`, `done`, `start`, `stop`, `note`, `report`), in the same executable as the window and
// the MCP server, on the same plan file.
//
// Each run opens the plan as the other modes do (schema steps, damage refusal), does one thing
// and ends; a window that is open hears of a write through its runner, as of an MCP server's.
// Threading: one thread, one connection.
//
// Output: the answer on standard output, as text for a person (colour only on a terminal and
// without NO_COLOR, dates in the user's locale) or with --json as the MCP tools' records;
// errors on standard error in the store's own words. Exit status 0 when done, 1 when the plan
// refused the request, 2 for wrong usage.

#include <span>

namespace dayweaver::cli {

// Whether the words after the program path ask for the command line: the first one is a word
// (a command, or a mistyped one, which is told so), "--help", "-h" or "--version". Nothing, or
// an option only the window knows ("--automation"), is the window's.
bool is_command_line(std::span<const char* const> args);

// Runs the command line over `args` (the program path first) and answers the exit status.
int run(std::span<const char* const> args);

}  // namespace dayweaver::cli
