#pragma once
// Files the one way: an owning descriptor, reads and writes that survive signals, and replacing a
// file so that a crash leaves either the old contents or the new, never a mix, and a finished
// replacement survives a power cut (the file and then its folder are flushed).
//
// Header-only: the desktop shell's modules use it and link none of the core's compiled code.
// Errors are the system's text (os_error); callers say what they were doing.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "support/os_error.h"
#include "support/result.h"

namespace dayweaver::files {

// Calls `call` again for as long as a signal interrupts it (it answers -1 with EINTR).
template <class Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto answered = call();
    if (!(answered < 0 && errno == EINTR)) return answered;
  }
}

// The system's text of errno, for the step that just failed.
inline std::unexpected<std::string> fail_errno() { return fail(os_error(errno)); }

// Owns a file descriptor and closes it when destroyed.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    // close() is not retried: on Linux the descriptor is gone even when it answers EINTR.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, answering the error a delayed write may report only here.
  Status close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail_errno();
    return {};
  }

 private:
  int fd_ = -1;
};

// Opens `path` with O_CLOEXEC added to `flags`.
inline Result<Fd> open(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  const int fd = retry_interrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  if (fd < 0) return fail_errno();
  return Fd(fd);
}

// Writes all of `bytes` at the descriptor's position.
inline Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return fail_errno();
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// Reads up to `size` bytes at `offset` (at the descriptor's position without one); 0 at the end.
inline Result<size_t> read_some(int fd, char* into, size_t size, std::optional<off_t> offset = std::nullopt) {
  const ssize_t got =
      retry_interrupted([&] { return offset ? ::pread(fd, into, size, *offset) : ::read(fd, into, size); });
  if (got < 0) return fail_errno();
  return static_cast<size_t>(got);
}

// Reads everything left in the descriptor.
inline Result<std::string> read_all(int fd) {
  std::string contents;
  char buffer[1 << 16];
  for (;;) {
    DW_ASSIGN_OR_RETURN(size_t got, read_some(fd, buffer, sizeof buffer));
    if (got == 0) return contents;
    contents.append(buffer, got);
  }
}

// Flushes a folder, so that names just created, renamed or removed in it survive a power cut.
inline Status sync_folder(const std::filesystem::path& folder) {
  DW_ASSIGN_OR_RETURN(Fd fd, files::open(folder, O_RDONLY | O_DIRECTORY));
  if (::fsync(fd.get()) != 0) return fail_errno();
  return {};
}

// Puts the whole file at `from` in the place of `to` in one step: flushes it, renames it over
// `to` (both in one folder, so the rename is atomic) and flushes the folder.
inline Status commit_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  {
    DW_ASSIGN_OR_RETURN(Fd fd, files::open(from, O_RDONLY));
    if (::fsync(fd.get()) != 0) return fail_errno();
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return fail_errno();
  return sync_folder(to.parent_path());
}

// A new file written beside the one it will replace, under a temporary name starting with
// `prefix`; removed when destroyed unless it was committed.
class Replacement {
 public:
  // Creates the file in `folder` with `mode` less the umask, under a name no other writer (in
  // this process or another) picks at once.
  static Result<Replacement> create(const std::filesystem::path& folder, std::string_view prefix, mode_t mode = 0600) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    for (int attempt = 0;; ++attempt) {
      std::string name = (folder / prefix).string();
      name.append(std::to_string(::getpid())).append("-").append(std::to_string(seed ^ counter.fetch_add(1)));
      const int fd =
          retry_interrupted([&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
      if (fd >= 0) return Replacement(Fd(fd), std::move(name));
      if (errno != EEXIST || attempt == 16) return fail_errno();
    }
  }
  Replacement(Replacement&& other) noexcept : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
  Replacement& operator=(Replacement&&) = delete;
  ~Replacement() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  Status append(std::string_view bytes) { return write_all(fd_.get(), bytes); }

  // Gives the file `mode` (when given), flushes and closes it, and keeps it under its temporary
  // name: the caller renames it later (several files switched by one step of their own).
  Status finish(std::optional<mode_t> mode) {
    if (mode && ::fchmod(fd_.get(), *mode) != 0) return fail_errno();
    if (::fsync(fd_.get()) != 0) return fail_errno();
    return fd_.close();
  }
  // Gives up ownership of the finished file: it is no longer removed when this is destroyed.
  std::filesystem::path keep() { return std::exchange(path_, {}); }

  // Gives the file `mode` (when given) and puts it in the place of `target`, which must be in the
  // same folder.
  Status commit(const std::filesystem::path& target, std::optional<mode_t> mode) {
    DW_TRY(finish(mode));
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail_errno();
    path_.clear();
    return sync_folder(target.parent_path());
  }

 private:
  Replacement(Fd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Fd fd_;
  std::filesystem::path path_;
};

// Replaces (or creates) the file `target` with `contents` in one step. A replaced file keeps its
// permissions; a new one gets 0666 less the umask, as any newly created file. Writing through a
// link replaces the file it points to, not the link itself.
inline Status replace_file(const std::filesystem::path& path, std::string_view contents) {
  std::error_code error;
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(path, error)) {
    target = std::filesystem::canonical(path, error);
    if (error) target = path;
  }
  std::optional<mode_t> mode;
  if (struct stat existing{}; ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  }
  const std::string prefix = "." + target.filename().string() + ".";
  DW_ASSIGN_OR_RETURN(Replacement file, Replacement::create(target.parent_path(), prefix, 0666));
  DW_TRY(file.append(contents));
  return file.commit(target, mode);
}

}  // namespace dayweaver::files
