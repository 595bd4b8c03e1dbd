#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the desktop shell: the application, its one window and
// the web view in it. It moves the page's messages to and from the core, which holds what they
// mean (shell/core.h), and draws. Internal to the shell module; the executable reaches it only through
// dayweaver_shell_create.
//
// Threads: GTK, WebKit and JavaScriptCore objects are touched on the main thread only. Work that
// arrives from other threads (a late command answer, an event, a notification) is posted to the
// main context with `on_main`. Exceptions never leave a GLib callback: each one runs its body
// through `contained`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/config.h"
#include "shell/core.h"
#include "shell/gobject.h"
#include "shell/gtk_boot_screen.h"
#include "shell/shell.h"
#include "shell/updater.h"

namespace dayweaver::shell {

class GtkShell final : public ShellCore {
 public:
  GtkShell(Options options, Config config);
  ~GtkShell() override;

  int run() override;
  void notify(std::string title, std::string body) override;
  void alert(std::string title, std::string body) override;
  Status register_updater(const json& settings) override;

 protected:
  void post(std::function<void()> work) override;
  void deliver(const std::string& event, const std::string& payload) override;
  void choose_files(FileRequest request, FilesChosen done) override;
  Status store_look(const json& look) override;
  void check_update(std::function<void(Result<json>)> done) override;
  void install_update(std::function<void(Status)> done) override;
  std::string restart() override;
  void quit() override;

 private:
  void activate();
  GObjectPtr<WebKitWebContext> create_context();
  void start_web_view(const WindowConfig& settings);
  std::string start_url(const WindowConfig& settings) const;
  void startup_message(const std::string& text);
  void reveal_page();
  bool own_page(const char* uri) const;
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void automation_started(WebKitAutomationSession* session);

  GObjectPtr<GtkApplication> app_;
  // The web context of the window; released with the shell, after the window it serves.
  GObjectPtr<WebKitWebContext> context_;
  // Borrowed: the window owns the view, GTK owns the window until it is destroyed (then both
  // are set back to nullptr).
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  // The window's content: the web view under the boot screen, which goes once the page has drawn.
  GtkWidget* overlay_ = nullptr;
  GtkWidget* boot_ = nullptr;
  // Where the copy of the page's look is kept for the next start's boot screen.
  std::filesystem::path look_path_;
  LookColours colours_{};
  std::unique_ptr<Updater> updater_;
  bool automation_ = false;
};

}  // namespace dayweaver::shell
