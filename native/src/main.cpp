// Chooses the run mode; everything else lives in the modes themselves.
#include <cstdio>
#include <span>

#include "app/mode.h"
#include "mcp/mcp.h"

int main(int argc, char** argv) {
  using dayweaver::app::Mode;
  std::span<const char* const> args(argv, static_cast<size_t>(argc));
  if (dayweaver::app::choose_mode(args) == Mode::mcp) {
    dayweaver::mcp::serve();
    return 0;
  }
  std::fputs("dayweaver: the desktop window is not built yet; try the browser preview (make preview).\n", stderr);
  return 1;
}
