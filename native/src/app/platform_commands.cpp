// The commands that reach the platform rather than the plan: opening and revealing attached
// files, the MCP command line and whether this build can update itself.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/handlers.h"
#include "app/shell_config.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/text.h"

namespace dayweaver::app::handlers {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileGone = "This file was moved or deleted since it was attached.";

CommandResult started(Status status) {
  if (!status) return fail(std::move(status).error());
  return ordered_json(nullptr);
}

#ifndef __APPLE__
// A file: URI for the file manager's D-Bus interface. Everything but unreserved characters and
// "/" is percent-encoded, so the URI carries no commas, quotes or spaces.
std::string file_uri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}
#endif

}  // namespace

CommandResult open_file(AppState&, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto path, args.string("path"));
  std::error_code error;
  if (!is_whole_path(path) || !fs::exists(fs::status(path, error)) || error) return fail(kFileGone);
#ifdef __APPLE__
  return started(spawn_detached({"open", path_argument(path)}));
#else
  return started(spawn_detached({"xdg-open", path_argument(path)}));
#endif
}

CommandResult reveal_file(AppState&, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto path, args.string("path"));
  if (!is_whole_path(path)) return fail(kFileGone);
#ifdef __APPLE__
  return started(spawn_detached({"open", "-R", path_argument(path)}));
#else
  // The file manager's ShowItems selects the file in its folder; without a file manager that
  // answers on the session bus, the containing folder is opened instead.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  return started(
      spawn_detached({"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                      "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                      "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(absolute), "string:"},
                     {"xdg-open", path_argument(absolute.parent_path().string())}));
#endif
}

CommandResult mcp_command(AppState&, const Args&) {
  DW_ASSIGN_OR_RETURN(auto path, executable_path());
  return ordered_json(text::lossy_utf8(path.string()));
}

CommandResult updates_enabled(AppState&, const Args&) { return ordered_json(app::updates_enabled(shell_config())); }

}  // namespace dayweaver::app::handlers
