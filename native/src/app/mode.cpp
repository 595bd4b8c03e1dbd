#include "app/mode.h"

#include <string_view>

namespace dayweaver::app {

Mode choose_mode(std::span<const char* const> args) {
  for (const char* arg : args) {
    if (arg && std::string_view(arg) == "--mcp") return Mode::mcp;
  }
  return Mode::desktop;
}

}  // namespace dayweaver::app
