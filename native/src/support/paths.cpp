/*
 * Finds the user's home folder, the application's data folder and the running program from
 * environment variables, the account database and the operating system. The data folder comes from
 * the override variable first, then the platform's own place, and the home folder is looked up
 * when that place is built from it. Folder lookups read the environment afresh at each call, while
 * the executable's path is kept.
 */
#include "support/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace dayweaver {
namespace {

Result<std::filesystem::path> resolve_executable() {
#ifdef __APPLE__
  uint32_t size = 0;
  // With no room given, this call only writes the needed size, terminator included, into `size`.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return fail("The executable's path could not be read.");
  std::error_code error;
  // `c_str()` ends the path at its first NUL, so padding in the buffer stays out of it.
  auto path = std::filesystem::canonical(buffer.c_str(), error);
  if (error) return fail(error.message());
  return path;
#else
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  return path;
#endif
}

}  // namespace

Result<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  // The reentrant lookup: the desktop app looks the home folder up from more than one thread.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also answers 0, with `found` left null, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return fail("No home directory was found for this user.");
}

Result<std::filesystem::path> app_data_folder() {
  if (const char* chosen = std::getenv(kDataDirVariable); chosen && chosen[0] == '/') {
    return std::filesystem::path(chosen);
  }
#ifdef __APPLE__
  DW_ASSIGN_OR_RETURN(auto home, home_folder());
  return home / "Library" / "Application Support" / kBundleId;
#else
  // The XDG rules say a relative value is invalid and is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / kBundleId;
  }
  DW_ASSIGN_OR_RETURN(auto home, home_folder());
  return home / ".local" / "share" / kBundleId;
#endif
}

bool is_default_data_folder() {
  auto folder = app_data_folder();
  auto home = home_folder();
  // With nothing to compare, the folder counts as the default.
  if (!folder || !home) return true;
#ifdef __APPLE__
  const auto usual = *home / "Library" / "Application Support" / kBundleId;
#else
  const auto usual = *home / ".local" / "share" / kBundleId;
#endif
  // Compares spelling only: "/home/a/./x" equals "/home/a/x", but links are not followed.
  return folder->lexically_normal() == usual.lexically_normal();
}

Result<std::filesystem::path> executable_path() {
  // Threads racing here still resolve it once; a failure is kept like a success.
  static const Result<std::filesystem::path> resolved = resolve_executable();
  return resolved;
}

}  // namespace dayweaver
