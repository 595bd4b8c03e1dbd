#pragma once
// The choice between the run modes, made from the command line alone.

#include <span>
#include <vector>

#include "support/result.h"

namespace dayweaver::app {

enum class Mode { desktop, mcp, command_line };

// The MCP server when any argument (the program path included) is exactly "--mcp"; the command
// line when the first argument after the program path is one of its words (a command, --help,
// --version; see cli::is_command_line); otherwise the desktop app, which ignores its other
// arguments.
Mode choose_mode(std::span<const char* const> args);

// Takes "--data-dir DIR" (or "--data-dir=DIR") out of the arguments, wherever it stands, and
// makes DIR (made absolute) the data folder of this run and of anything it starts. Answers the
// other arguments; fails when the option has no folder.
Result<std::vector<const char*>> take_data_dir(std::span<const char* const> args);

}  // namespace dayweaver::app
