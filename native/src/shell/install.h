#pragma once
// Replacing the running copy of Dayweaver with a verified update. Internal to the shell module.
//
// An update archive is an uncompressed tar holding three files, "dayweaver" (the executable),
// "libdayweaver_shell.so" (this module) and "libdayweaver_boot.so" (the boot module beside it,
// which shows the window while this one loads). Each is written to a temporary file in the folder of
// the file it replaces (same file system, so the rename is atomic; the running executable is
// never opened for writing), given the replaced file's mode and flushed; then one step switches
// all three (shell/update_switch.h). The running process keeps its old image; a relaunch starts
// the new one.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/update_switch.h"
#include "support/files.h"
#include "support/result.h"

namespace dayweaver::shell {

// Where the running copy lives.
struct InstallPlace {
  std::filesystem::path executable;  // resolved when the process started
  std::filesystem::path module;      // the shell module this process loaded

  // The boot module, which always sits beside the shell module.
  std::filesystem::path boot_module() const;
};

// The file of the shell module this code was loaded from.
std::filesystem::path loaded_module();

// Refuses a copy that the system's package manager owns (under /usr, or listed by dpkg in
// `dpkg_info`/dayweaver.list), with a text saying how to update instead.
Status refuse_package_managed(const InstallPlace& place, const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");

// Refuses a copy that cannot be replaced: an executable removed since the start, a folder that
// is not writable.
Status refuse_unwritable(const InstallPlace& place);

// A temporary file beside the files an update replaces, named so that settle_update()
// recognises it; removed when destroyed unless it was committed.
Result<files::Replacement> create_update_file(const std::filesystem::path& folder);

// settle_update() for the place's folders. Call with the update lock held.
Status settle_update(const InstallPlace& place);

// Runs once the archive is unpacked and checked, before anything is replaced; an error stops
// the update with that error.
using BeforeSwitch = std::function<Status()>;

// Unpacks the verified archive open at `archive` beside the place's executable and modules,
// runs `before_switch`, and switches to the new files (shell/update_switch.h). Nothing is
// replaced unless all three files were unpacked completely; a stop at any point leaves one whole
// version for the next start.
Status install_archive(int archive, const InstallPlace& place, const BeforeSwitch& before_switch = {},
                       const InstallStep& step = {});

// The argument a relaunch after an update adds, so that the new process knows it was updated.
inline constexpr const char* kUpdatedMarker = "--updated";

// Replaces this process with a fresh start of `executable` (the path resolved at start: after an
// update it is the new file, while /proc/self/exe would still run the old image) with `args`,
// plus the marker when `updated` and it is not there yet, so markers never stack. Returns only
// when the start failed, with the text of why.
std::string relaunch(const std::filesystem::path& executable, std::vector<std::string> args, bool updated);

}  // namespace dayweaver::shell
