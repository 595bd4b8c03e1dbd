#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/os_error.h"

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

bool ended_well(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Status spawn_detached(const std::vector<std::string>& argv, std::vector<std::string> fallback) {
  DW_ASSIGN_OR_RETURN(auto pid, start(argv));
  std::thread([pid = pid, fallback = std::move(fallback)] {
    if (ended_well(pid) || fallback.empty()) return;
    if (auto second = start(fallback)) ended_well(*second);
  }).detach();
  return {};
}

std::string path_argument(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

}  // namespace dayweaver
