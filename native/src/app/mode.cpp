/*
 * Takes the data folder option out of the arguments and picks the run mode. The option may stand
 * before a command word, while the command line is recognised by the first argument after the
 * program path, so take_data_dir() has to run first and choose_mode() has to be given the
 * shortened list. The folder itself is passed on through the process environment, not in the
 * return value.
 */
#include "app/mode.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "support/paths.h"

namespace dayweaver::app {

Mode choose_mode(std::span<const char* const> args) {
  for (const char* arg : args) {
    if (arg && std::string_view(arg) == "--mcp") return Mode::mcp;
  }
  if (cli::is_command_line(args)) return Mode::command_line;
  return Mode::desktop;
}

Result<std::vector<const char*>> take_data_dir(std::span<const char* const> args) {
  constexpr std::string_view kOption = "--data-dir";
  std::vector<const char*> rest;
  rest.reserve(args.size());
  std::optional<std::string_view> folder;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i] ? args[i] : "";
    if (arg == kOption) {
      if (i + 1 >= args.size() || !args[i + 1]) return fail("--data-dir needs a folder.");
      // The next argument is consumed whatever it looks like, so "--data-dir --mcp" names a folder
      // "--mcp". When the option is repeated, the last one wins.
      folder = args[++i];
    } else if (arg.starts_with(kOption) && arg.size() > kOption.size() && arg[kOption.size()] == '=') {
      // For "--data-dir=/tmp/a" the option is 10 characters long, "=" is at index 10 and the
      // folder starts at 11. "--data-directory" has no "=" there and is kept as an ordinary
      // argument.
      folder = arg.substr(kOption.size() + 1);
    } else {
      rest.push_back(args[i]);
    }
  }
  if (folder) {
    if (folder->empty()) return fail("--data-dir needs a folder.");
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(*folder), error);
    if (error) return fail("--data-dir: " + error.message());
    // Through the environment, so that every part of this run and any process it starts (the
    // MCP command the window hands out aside) reads the same folder.
    ::setenv(kDataDirVariable, absolute.lexically_normal().c_str(), 1);
  }
  return rest;
}

}  // namespace dayweaver::app
