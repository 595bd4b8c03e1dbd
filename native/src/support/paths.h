#pragma once
// Where the program and its data live on this machine.

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace dayweaver {

// The application's bundle identifier, which also names its per-user data folder.
inline constexpr const char* kBundleId = "com.harrowly.dayweaver";

// The user's home folder: $HOME when set, else the account database's entry. Fails when
// neither names one.
Result<std::filesystem::path> home_folder();

// The environment variable that names the data folder outright (set by --data-dir too).
inline constexpr const char* kDataDirVariable = "DAYWEAVER_DATA_DIR";

// The per-user data folder of the application: `$DAYWEAVER_DATA_DIR` when set to an absolute
// path; else on Linux `$XDG_DATA_HOME` (when set to an absolute path) or `~/.local/share`, on
// macOS `~/Library/Application Support`, joined with the bundle identifier. Nothing is created.
// Fails when no home folder can be found.
Result<std::filesystem::path> app_data_folder();

// Whether app_data_folder() is the one a program started with only HOME set would use: an AI
// client starts its servers with few of the user's variables, so any other folder has to be
// named on the server's command line.
bool is_default_data_folder();

// Whether a path given as text names one file: one holding a NUL does not, since the system
// sees only the part before it, a different file.
inline bool is_whole_path(std::string_view path) { return path.find('\0') == std::string_view::npos; }

// The full path of the running executable, resolved once at the first call.
Result<std::filesystem::path> executable_path();

}  // namespace dayweaver
