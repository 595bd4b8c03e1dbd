#pragma once
// Replacing the running copy of Dayweaver with a verified update. Internal to the shell module.
//
// An update archive is an uncompressed tar holding three files, "dayweaver" (the executable),
// "libdayweaver_shell.so" (this module) and "libdayweaver_boot.so" (the boot module beside it,
// which shows the window while this one loads). Each is written to a temporary file in the folder of
// the file it replaces (same file system, so the rename is atomic; the running executable is
// never opened for writing), given the replaced file's mode, flushed, then renamed over it.
// The running process keeps its old image; a relaunch starts the new one.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Holds the update lock (an flock of the executable's folder), so that two windows, or two
// processes, never install at once. Released when destroyed.
class UpdateLock {
 public:
  // Fails at once when another holder has it.
  static Result<UpdateLock> take(const std::filesystem::path& folder);
  UpdateLock(UpdateLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UpdateLock& operator=(UpdateLock&&) = delete;
  ~UpdateLock();

 private:
  explicit UpdateLock(int fd) : fd_(fd) {}
  int fd_;
};

// A temporary file beside the files an update replaces, named so that remove_stale_updates()
// recognises it; removed when destroyed unless it was renamed into place.
class UpdateFile {
 public:
  static Result<UpdateFile> create(const std::filesystem::path& folder);
  UpdateFile(UpdateFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), placed_(other.placed_) {}
  UpdateFile& operator=(UpdateFile&&) = delete;
  ~UpdateFile();

  int fd() const { return fd_; }
  // Writes all of `bytes` at the end of the file.
  Status append(std::string_view bytes);
  // Gives the file `mode`, flushes it and renames it over `target`, then flushes the folder.
  Status place(const std::filesystem::path& target, unsigned mode);

 private:
  UpdateFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
  bool placed_ = false;
};

// Removes the temporary files an interrupted update left in the place's folders. Call with the
// update lock held.
void remove_stale_updates(const InstallPlace& place);

// Unpacks the verified archive open at `archive` and replaces the place's executable and modules.
// Nothing is replaced unless all three files were unpacked completely.
Status install_archive(int archive, const InstallPlace& place);

// The argument a relaunch after an update adds, so that the new process knows it was updated.
inline constexpr const char* kUpdatedMarker = "--updated";

// Replaces this process with a fresh start of `executable` (the path resolved at start: after an
// update it is the new file, while /proc/self/exe would still run the old image) with `args`,
// plus the marker when `updated` and it is not there yet, so markers never stack. Returns only
// when the start failed, with the text of why.
std::string relaunch(const std::filesystem::path& executable, std::vector<std::string> args, bool updated);

}  // namespace dayweaver::shell
