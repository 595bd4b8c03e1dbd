#pragma once
// The desktop mode: loads the shell module, runs the setup step and serves the command table
// to the window until it is closed.

#include <span>

namespace dayweaver::app {

// Builds and runs the desktop application; answers the process exit status: 0 after the window
// was closed, 101 when the shell cannot be built (its module missing or the configuration
// unreadable), 1 when the setup step failed.
int run(std::span<const char* const> args);

}  // namespace dayweaver::app
