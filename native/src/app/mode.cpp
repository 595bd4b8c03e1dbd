#include "app/mode.h"

#include <string_view>

#include "cli/cli.h"

namespace dayweaver::app {

Mode choose_mode(std::span<const char* const> args) {
  for (const char* arg : args) {
    if (arg && std::string_view(arg) == "--mcp") return Mode::mcp;
  }
  if (cli::is_command_line(args)) return Mode::command_line;
  return Mode::desktop;
}

}  // namespace dayweaver::app
