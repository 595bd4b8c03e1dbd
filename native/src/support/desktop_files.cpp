#include "support/desktop_files.h"

#include <string>
#include <system_error>

#include "support/process.h"

namespace dayweaver {
namespace {

namespace fs = std::filesystem;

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

Status open_with_desktop(Crew& crew, const fs::path& path) {
#ifdef __APPLE__
  return spawn_detached(crew, {"open", path_argument(path.string())});
#else
  return spawn_detached(crew, {"xdg-open", path_argument(path.string())});
#endif
}

Status reveal_in_file_manager(Crew& crew, const fs::path& path) {
#ifdef __APPLE__
  return spawn_detached(crew, {"open", "-R", path_argument(path.string())});
#else
  // The file manager's ShowItems selects the file in its folder; without a file manager that
  // answers on the session bus, the containing folder is opened instead.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  return spawn_detached(crew,
                        {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(absolute), "string:"},
                        {"xdg-open", path_argument(absolute.parent_path().string())});
#endif
}

}  // namespace dayweaver
