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
  // A client starts its server with little of the user's environment (no XDG_DATA_HOME): any
  // folder but the usual one is named, or the client would get a new, empty plan.
  ordered_json args = ordered_json::array({"--mcp"});
  if (!is_default_data_folder()) {
    DW_ASSIGN_OR_RETURN(auto folder, app_data_folder());
    args.push_back("--data-dir");
    args.push_back(text::lossy_utf8(folder.string()));
  }
  return ordered_json{{"command", text::lossy_utf8(path.string())}, {"args", std::move(args)}};
}

CommandResult updates_enabled(AppState&, const Args&) { return ordered_json(app::updates_enabled(shell_config())); }

}  // namespace dayweaver::app::handlers
