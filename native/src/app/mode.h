#pragma once
// The choice between the run modes, made from the command line alone.

#include <span>

namespace dayweaver::app {

enum class Mode { desktop, mcp, command_line };

// The MCP server when any argument (the program path included) is exactly "--mcp"; the command
// line when the first argument after the program path is one of its words (a command, --help,
// --version; see cli::is_command_line); otherwise the desktop app, which ignores its other
// arguments.
Mode choose_mode(std::span<const char* const> args);

}  // namespace dayweaver::app
