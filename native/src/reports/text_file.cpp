// Writing a text file the user chose, without ever leaving it half-written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "reports/reports.h"
#include "support/os_error.h"
#include "support/paths.h"

namespace dayweaver::reports {
namespace {

std::string save_error(int error) { return std::string("Couldn't save the file: ") + os_error(error); }

// A name beside the target that no other save (in this or another process) picks at once.
std::string temporary_name(const std::filesystem::path& target) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  // Appended rather than summed: GCC 12 at -O3 misreads a chain of string sums as overlapping copies.
  std::string name = ".";
  name.append(target.filename().string()).append(".").append(std::to_string(getpid()));
  name.append("-").append(std::to_string(seed ^ counter.fetch_add(1))).append(".tmp");
  return (target.parent_path() / name).string();
}

// Writing through a link replaces the file it points to, not the link itself.
std::filesystem::path final_target(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::filesystem::path target(resolved);
      std::free(resolved);
      return target;
    }
  }
  return std::filesystem::path(path);
}

Status write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(save_error(errno));
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace

Status save_text_file(const std::string& path, std::string_view contents) {
  if (path.empty()) return fail(save_error(ENOENT));
  if (!is_whole_path(path)) return fail(save_error(EINVAL));
  const std::filesystem::path target = final_target(path);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporary_name(target);
    // 0666 less the umask, as for any newly created file.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 16)) return fail(save_error(errno));
  }

  // A replaced file keeps its permissions.
  struct stat existing;
  bool replacing = ::stat(target.c_str(), &existing) == 0;
  Status written = write_all(fd, contents);
  if (written && replacing && S_ISREG(existing.st_mode) && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    written = fail(save_error(errno));
  }
  if (written && ::fsync(fd) != 0) written = fail(save_error(errno));
  if (::close(fd) != 0 && written) written = fail(save_error(errno));
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) written = fail(save_error(errno));
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace dayweaver::reports
