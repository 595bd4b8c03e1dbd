// Chooses the run mode; everything else lives in the modes themselves.
#include <cstdio>
#include <span>

#include "app/desktop.h"
#include "app/mode.h"
#include "cli/cli.h"
#include "mcp/mcp.h"

int main(int argc, char** argv) {
  using dayweaver::app::Mode;
  // The data folder is taken out of the arguments before the mode is chosen, so a refused one ends
  // the process with status 2 in every mode.
  auto taken = dayweaver::app::take_data_dir(std::span<const char* const>(argv, static_cast<size_t>(argc)));
  if (!taken) {
    std::fprintf(stderr, "dayweaver: %s\n", taken.error().c_str());
    return 2;
  }
  // A view only, so `taken` has to stay in scope until the chosen mode returns.
  std::span<const char* const> args(*taken);
  switch (dayweaver::app::choose_mode(args)) {
    case Mode::mcp: dayweaver::mcp::serve(); return 0;
    case Mode::command_line: return dayweaver::cli::run(args);
    case Mode::desktop: break;
  }
  return dayweaver::app::run(args);
}
