#pragma once
// The choice between the two run modes, made from the command line alone.

#include <span>

namespace dayweaver::app {

enum class Mode { desktop, mcp };

// The MCP server when any argument (the program path included) is exactly "--mcp";
// otherwise the desktop app. Every other argument is ignored.
Mode choose_mode(std::span<const char* const> args);

}  // namespace dayweaver::app
