#pragma once
// The shell's core, the same for every backend and free of any toolkit: it runs the app's setup
// before the first command, reads the page's messages, checks their token and the grant, runs the
// shell functions and hands every other name to the app's commands, and answers through the
// Reply. A backend (GTK + WebKitGTK here) derives from it, moves the messages and draws: it
// implements the hooks below, hands each message the page posts to `received` as text with a
// Reply over its web view, and puts `bridge_script()` into the page's top frame. Internal to the
// shell module.
//
// Threads: `received`, `set_up` and the hooks run on the toolkit's thread, except `post`, which
// any thread may call. `emit` may be called from any thread.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.h"
#include "shell/config.h"
#include "shell/shell.h"

namespace dayweaver::shell {

// What the page asks of a file dialog, read from its arguments.
struct FileRequest {
  enum class Kind { open, folder, save };
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
  };
  Kind kind = Kind::open;
  std::string title;      // never empty
  bool multiple = false;  // several files may be chosen (open only)
  std::string start;      // the page's defaultPath: a file or a folder to start in, or empty
  std::vector<Filter> filters;
};
// The paths chosen in a file dialog; nothing when it was cancelled. Call once.
using FilesChosen = std::function<void(std::optional<std::vector<std::string>> paths)>;

// What the updater functions answer in a build without an updater.
inline constexpr const char* kNoUpdater = "This build of Dayweaver has no updater.";

class ShellCore : public Shell {
 public:
  ShellCore(Options options, Config config);

  // Posts the delivery to the toolkit's thread.
  void emit(std::string event, std::string payload) override;

  // A message the page posted to the bridge, as the text it posted, and where its answer goes.
  void received(std::string_view message, Reply reply);

  // The script that defines `window.__DAYWEAVER__`, signed with this shell's token: for the top
  // frame only.
  std::string bridge_script() const;

  // Runs the app's setup once; false (and the program ending) when it failed.
  bool set_up();
  // The exit status the setup left: 1 when it failed, else 0.
  int setup_status() const { return status_; }

  const Config& config() const { return config_; }
  const Options& options() const { return options_; }

  // A shell function the page may be granted.
  struct Function {
    std::string_view name;
    void (*run)(ShellCore& shell, const json& args, Reply reply);
  };
  // Every shell function, in a fixed order.
  static std::span<const Function> functions();
  // The function called `name` (exact match), or nullptr.
  static const Function* find_function(std::string_view name);

 protected:
  // The label of the window whose page posts the messages; the grant is read for it. Empty while
  // there is no window (no function is granted then).
  void set_window_label(std::string label) { label_ = std::move(label); }
  Options& mutable_options() { return options_; }

  // The hooks each backend implements.

  // Runs `work` on the toolkit's thread: at once when called there, else from its event loop. A
  // fault in the work drops it. Any thread.
  virtual void post(std::function<void()> work) = 0;
  // Sends `event` with the JSON text `payload` to the page's listeners (`_deliver`); nothing
  // without a page.
  virtual void deliver(const std::string& event, const std::string& payload) = 0;
  // Shows the open or save dialog over the window; `done` gets the chosen paths.
  virtual void choose_files(FileRequest request, FilesChosen done) = 0;
  // Keeps the page's look ({"theme", "mode"}) for the next start's boot screen; fails with the
  // text the page is told.
  virtual Status store_look(const json& look) = 0;
  // The self-updater: `check` answers what the release manifest offers (or null), `install`
  // downloads, verifies and installs it. Each fails with kNoUpdater when the build has none.
  virtual void check_update(std::function<void(Result<json>)> done) = 0;
  virtual void install_update(std::function<void(Status)> done) = 0;
  // Starts the program again (the installed update, when there is one) and ends this one;
  // answers why it could not.
  virtual std::string restart() = 0;
  // Ends the event loop.
  virtual void quit() = 0;

 private:
  Options options_;
  Config config_;
  std::string label_;
  // Signs the page's bridge messages: only the top frame's script knows it.
  std::string token_;
  bool set_up_ = false;
  int status_ = 0;
};

}  // namespace dayweaver::shell
