#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "support/files.h"

extern char** environ;

namespace dayweaver {
namespace {

Result<pid_t> start(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(os_error(EINVAL));
  for (const auto& arg : argv) {
    // An argument with an interior NUL would be cut short by exec: refuse rather than run
    // something other than what was asked.
    if (arg.find('\0') != std::string::npos) return fail(os_error(EINVAL));
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The child gets default signal handling and mask, whatever this process changed.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int code = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return fail(os_error(code));
  return pid;
}

// Whether the child ended with success; nothing once `stop` is requested before it ended.
std::optional<bool> ended_well(pid_t pid, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  for (;;) {
    int status = 0;
    const pid_t ended = files::retry_interrupted([&] { return waitpid(pid, &status, WNOHANG); });
    if (ended < 0) return false;
    if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A helper usually ends within a second; polled so that a stop is noticed at once.
    stopped.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    if (stop.stop_requested()) return std::nullopt;
  }
}

}  // namespace

Status spawn_detached(Crew& crew, const std::vector<std::string>& argv, std::vector<std::string> fallback) {
  DW_ASSIGN_OR_RETURN(auto pid, start(argv));
  // Without a worker the child is reaped when this process ends; it runs all the same.
  (void)crew.start([pid = pid, fallback = std::move(fallback)](const std::stop_token& stop) {
    if (ended_well(pid, stop).value_or(true) || fallback.empty()) return;
    if (auto second = start(fallback)) ended_well(*second, stop);
  });
  return {};
}

std::string path_argument(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

}  // namespace dayweaver
