#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the desktop shell: the application, its one window and
// the web view in it. Internal to the shell module; the executable reaches it only through
// dayweaver_shell_create.
//
// Threads: GTK, WebKit and JavaScriptCore objects are touched on the main thread only. Work that
// arrives from other threads (a late command answer, an event, a notification) is posted to the
// main context with `on_main`. Exceptions never leave a GLib callback: each one runs its body
// through `contained`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/config.h"
#include "shell/gobject.h"
#include "shell/gtk_boot_screen.h"
#include "shell/shell.h"
#include "shell/updater.h"

namespace dayweaver::shell {

class GtkShell final : public Shell {
 public:
  GtkShell(Options options, Config config);
  ~GtkShell() override;

  int run() override;
  void emit(std::string event, std::string payload) override;
  void notify(std::string title, std::string body) override;
  void alert(std::string title, std::string body) override;
  Status register_updater(const json& settings) override;

  // For the shell functions. Main thread only.
  const Config& config() const { return config_; }
  const Options& options() const { return options_; }
  // The window, or nullptr while there is none (before activation, after it was closed).
  GtkWindow* window() const { return window_; }
  Updater* updater() const { return updater_.get(); }
  // Where the copy of the page's look is kept for the next start's boot screen.
  const std::filesystem::path& look_path() const { return look_path_; }
  void quit();
  // Sends an event to the page; does nothing without a web view.
  void deliver(const std::string& event, const std::string& payload);

 private:
  void activate();
  // Runs the app's setup once; false (and the program ending) when it failed.
  bool set_up();
  GObjectPtr<WebKitWebContext> create_context();
  void start_web_view(const WindowConfig& settings);
  std::string start_url(const WindowConfig& settings) const;
  void startup_message(const std::string& text);
  void reveal_page();
  bool own_page(const char* uri) const;
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void automation_started(WebKitAutomationSession* session);
  void received(JSCValue* message, WebKitScriptMessageReply* reply);

  Options options_;
  Config config_;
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
  std::filesystem::path look_path_;
  LookColours colours_{};
  std::string label_;
  // Signs the page's bridge messages: only the top frame's script knows it.
  std::string bridge_token_;
  std::unique_ptr<Updater> updater_;
  bool automation_ = false;
  bool set_up_ = false;
  int status_ = 0;
};

}  // namespace dayweaver::shell
