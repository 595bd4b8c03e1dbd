#pragma once
// The desktop shell: one window with a web view showing the embedded front end, the bridge the
// page calls native code through, the shell functions granted to the page, and the system
// notifications. It knows nothing of the plan: the app plugs its setup step and its command
// table in through `Options`.
//
// The shell is built as two loadable modules so that only the desktop mode pays for loading GTK
// and WebKit, and the window does not wait for WebKit's libraries: the boot module
// (libdayweaver_boot.so, GTK only) shows the window with its boot screen while the shell module
// (libdayweaver_shell.so, GTK and WebKit) is loaded on another thread; the shell then takes the
// window over. The executable calls `kBootSymbol` of the boot module, which finds `kCreateSymbol`
// in the shell module; each is called once.
// This header is the whole contract between the three and uses no toolkit types, so that another
// platform's backend can sit beside the GTK one.
//
// Threads: `show_boot`, `create` and `run` are called on the main thread, which becomes the
// toolkit's thread; `setup`, `invoke` and `page_shown` are called on it, `before_update` on the
// updater's thread. `Reply`, `emit`, `notify` and `alert` may be called from any thread; they
// hand their work to the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace dayweaver::shell {

// A command's answer: the JSON text of its value, or the error text the page receives.
using Answer = Result<std::string>;
// Delivers an answer to the page. Call exactly once, from any thread.
using Reply = std::function<void(Answer)>;

class Shell;

struct Options;
using CreateFunction = Shell* (*)(Options options);

// What the boot module has put on screen: the application and its window with the boot screen
// (no window when this launch only hands over to a running instance). Only the backend that
// built it knows what is inside; the shell of the same backend takes it over.
class Boot {
 public:
  virtual ~Boot() = default;
  // The shell module's entry point, loaded while the window was drawn, or why it was not.
  Result<CreateFunction> create = fail("the shell module was not loaded");
};

// Shows the window with its boot screen (`config` as in Options, `args` the process arguments)
// and loads the shell module from the first of `shell_module`'s paths that loads, on another
// thread while the window is drawn. `icons`, when it is a folder, holds icon themes searched
// before the system's (a build folder's own icons). Answers nullptr when the configuration cannot
// be read.
using BootFunction = Boot* (*)(const std::string& config, const std::vector<std::string>& args,
                               const std::vector<std::filesystem::path>& shell_module,
                               const std::filesystem::path& icons);
inline constexpr const char* kBootSymbol = "dayweaver_boot_show";
inline constexpr const char* kBootModuleName = "libdayweaver_boot.so";

struct Options {
  // JSON text of the build-time configuration: identity, window, permissions, plugins.
  std::string config;
  // The process arguments as started, used to restart the process identically.
  std::vector<std::string> args;
  // The running executable, resolved at start (a relaunch must not run a replaced image).
  std::filesystem::path executable;
  // What the boot module showed; the shell takes it over. Required.
  std::unique_ptr<Boot> boot;
  // Runs once on the main thread after the window and the web view exist, while WebKit's
  // processes start, and always before the first command is handled. An error ends the program
  // with "Failed to setup app: {error}".
  std::function<Status(Shell&)> setup;
  // The program's own commands: every name that is not a shell function. Runs on the main thread.
  std::function<void(std::string_view command, const json& args, Reply reply)> invoke;
  // Runs once, after `setup`, when the page has first been drawn: for work that must not slow
  // the window's start.
  std::function<void(Shell&)> page_shown;
  // Runs once an update has been downloaded, verified and unpacked, before it replaces anything,
  // with the version it installs; an error stops the update and is what the page is told.
  std::function<Status(std::string_view version)> before_update;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs the event loop until the window is closed and answers the process exit status.
  virtual int run() = 0;

  // Sends `event` with the JSON text `payload` to every listener in every web view. Failures
  // (no window yet, a page that is reloading) are ignored.
  virtual void emit(std::string event, std::string payload) = 0;

  // Shows a system notification; a failure to show it is ignored.
  virtual void notify(std::string title, std::string body) = 0;

  // Shows a dialog over the window that the user closes: a fault they must act on. The text can
  // be selected and copied.
  virtual void alert(std::string title, std::string body) = 0;

  // Registers the self-updater with the configuration's "updater" entry; fails when the entry
  // is unusable (no https endpoint, no key).
  virtual Status register_updater(const json& settings) = 0;
};

inline constexpr const char* kCreateSymbol = "dayweaver_shell_create";
inline constexpr const char* kModuleName = "libdayweaver_shell.so";

// Each module answers the version of the build it belongs to through this symbol, and is used
// only by the executable (or boot module) of that same version: a module of another version may
// differ in this very contract. A start refuses it with refused_module()'s text.
inline constexpr const char* kVersionSymbol = "dayweaver_module_version";
using VersionFunction = const char* (*)();

// Why `module`, of version `its` (empty when it answers none), is not used by version `ours`, and
// what to do about it.
inline std::string refused_module(const std::filesystem::path& module, std::string_view its, std::string_view ours) {
  return module.string() + " is " +
         (its.empty() ? std::string("not from any version") : "from version " + std::string(its)) +
         " of Dayweaver, but this program is version " + std::string(ours) +
         ". Install Dayweaver again (the same way you installed it) so that the program and its modules are of "
         "one version.";
}

}  // namespace dayweaver::shell
