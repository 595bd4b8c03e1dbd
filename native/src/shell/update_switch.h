#pragma once
// The switch from one installed version to the next, shared by the updater (which starts it) and
// the executable (which finishes one that was cut short, before it loads any module).
//
// An update replaces three files in two folders (the executable; the boot and shell modules),
// which no single rename can do. So the new files are first written whole under temporary names
// beside the files they replace; then one file, the switch, is put in place atomically: it lists
// each temporary file with the file it replaces. From that moment the update is decided. The
// renames follow, and the switch goes last. A start that finds a switch does the renames still
// to do; a start that finds temporary files without a switch removes them. Either way the next
// start sees one whole version: the old one if the install stopped before the switch was in
// place, the new one after.
//
// Header-only: the executable and the shell module both use it.

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/json.h"
#include "support/result.h"

namespace dayweaver::shell {

// Temporary files of an update start with this; a start removes those it finds without a switch.
inline constexpr const char* kUpdateTempPrefix = ".dayweaver-update-";
// The switch's name, in the executable's folder.
inline constexpr const char* kUpdateSwitch = ".dayweaver-switch.json";

// A temporary file of an update, to be replaced by `target` (in the same folder).
struct StagedFile {
  std::filesystem::path staged;
  std::filesystem::path target;
};

// Holds the update lock (an flock of the executable's folder), so that two windows, or two
// processes, never install at once. Released when destroyed.
class UpdateLock {
 public:
  // Fails at once when another holder has it.
  static Result<UpdateLock> take(const std::filesystem::path& folder) {
    auto opened = files::open(folder, O_RDONLY | O_DIRECTORY);
    if (!opened) return fail("Could not open " + folder.string() + ": " + opened.error());
    // The lock is released when the descriptor is closed.
    if (flock(opened->get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return fail("Another Dayweaver window is installing an update.");
      return fail("Could not lock " + folder.string() + ": " + os_error(errno));
    }
    return UpdateLock(std::move(*opened));
  }

 private:
  explicit UpdateLock(files::Fd fd) : fd_(std::move(fd)) {}
  files::Fd fd_;
};

// Called after each step of an install that changes the disk, with the step's name: tests stop
// the install there, as a kill would.
using InstallStep = std::function<void(std::string_view step)>;

// Does the renames the switch in `folder` lists that are still to do, then removes the switch.
// Answers whether anything was renamed.
inline Result<bool> finish_switch(const std::filesystem::path& folder, const InstallStep& step = {}) {
  const std::filesystem::path switch_file = folder / kUpdateSwitch;
  auto opened = files::open(switch_file, O_RDONLY);
  if (!opened && !std::filesystem::exists(switch_file)) return false;
  if (!opened) return fail("Could not read " + switch_file.string() + ": " + opened.error());
  DW_ASSIGN_OR_RETURN(std::string text, files::read_all(opened->get()));
  const json listed = json::parse(text, nullptr, false);
  std::vector<StagedFile> renames;
  if (listed.is_array()) {
    for (const json& entry : listed) {
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) continue;
      StagedFile file{entry[0].get<std::string>(), entry[1].get<std::string>()};
      // Only an update's own temporary files, each beside the file it replaces.
      if (file.staged.parent_path() != file.target.parent_path() ||
          !file.staged.filename().string().starts_with(kUpdateTempPrefix))
        continue;
      renames.push_back(std::move(file));
    }
  }
  bool renamed = false;
  for (const StagedFile& file : renames) {
    if (!std::filesystem::exists(file.staged)) continue;  // renamed before the stop
    if (Status placed = files::commit_file(file.staged, file.target); !placed)
      return fail("Could not replace " + file.target.string() + ": " + placed.error());
    renamed = true;
    if (step) step("replaced " + file.target.filename().string());
  }
  if (::unlink(switch_file.c_str()) != 0)
    return fail("Could not remove " + switch_file.string() + ": " + os_error(errno));
  DW_TRY(files::sync_folder(folder));
  return renamed;
}

// Puts the switch for `files` in place (the step that decides the update) and does the renames.
// The staged files must be whole and flushed.
inline Status switch_to(const std::filesystem::path& folder, const std::vector<StagedFile>& staged,
                        const InstallStep& step = {}) {
  json listed = json::array();
  for (const StagedFile& file : staged) listed.push_back({file.staged.string(), file.target.string()});
  auto switch_file = files::Replacement::create(folder, kUpdateTempPrefix);
  if (!switch_file) return fail("Could not write the update into " + folder.string() + ": " + switch_file.error());
  if (Status written = switch_file->append(listed.dump()); !written)
    return fail("Could not write the update: " + written.error());
  if (Status placed = switch_file->commit(folder / kUpdateSwitch, 0600); !placed)
    return fail("Could not write the update: " + placed.error());
  if (step) step("switch");
  DW_TRY(finish_switch(folder, step));
  return {};
}

// Finishes an update that was cut short after its switch, then removes the temporary files of
// one cut short before it, in the executable's folder and the module folders. Call with the
// update lock held. Answers whether files were replaced.
inline Result<bool> settle_update(const std::filesystem::path& executable_folder,
                                  const std::vector<std::filesystem::path>& module_folders) {
  DW_ASSIGN_OR_RETURN(bool renamed, finish_switch(executable_folder));
  std::vector<std::filesystem::path> folders = module_folders;
  folders.push_back(executable_folder);
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().filename().string().starts_with(kUpdateTempPrefix)) std::filesystem::remove(entry.path(), error);
    }
  }
  return renamed;
}

// settle_update() at start, before any module is loaded. Nothing is done while another process
// installs. Answers whether files were replaced (the running executable may then be the old
// one: the caller starts the new one).
inline Result<bool> settle_interrupted_update(const std::filesystem::path& executable_folder,
                                              const std::vector<std::filesystem::path>& module_folders) {
  // A folder the user cannot write to is never updated by the app (a package's).
  if (::access(executable_folder.c_str(), W_OK) != 0) return false;
  auto lock = UpdateLock::take(executable_folder);
  if (!lock) return false;
  return settle_update(executable_folder, module_folders);
}

}  // namespace dayweaver::shell
