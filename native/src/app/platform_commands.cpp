// The commands that reach the platform rather than the plan: opening and revealing attached
// files, the MCP command line and whether this build can update itself.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/handlers.h"
#include "app/shell_config.h"
#include "support/desktop_files.h"
#include "support/paths.h"
#include "support/text.h"

namespace dayweaver::app::handlers {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileGone = "This file was moved or deleted since it was attached.";

CommandResult started(Status status) {
  if (!status) return fail(std::move(status).error());
  return ordered_json(nullptr);
}

}  // namespace

CommandResult open_file(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto path, args.string("path"));
  std::error_code error;
  if (!is_whole_path(path) || !fs::exists(fs::status(path, error)) || error) return fail(kFileGone);
  return started(open_with_desktop(state.background(), path));
}

CommandResult reveal_file(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto path, args.string("path"));
  if (!is_whole_path(path)) return fail(kFileGone);
  return started(reveal_in_file_manager(state.background(), path));
}

CommandResult mcp_command(AppState&, const Args&) {
  DW_ASSIGN_OR_RETURN(auto path, executable_path());
  return ordered_json(text::lossy_utf8(path.string()));
}

CommandResult updates_enabled(AppState&, const Args&) { return ordered_json(app::updates_enabled(shell_config())); }

}  // namespace dayweaver::app::handlers
