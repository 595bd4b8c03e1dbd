#include "shell/gtk_window.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/assets.h"
#include "shell/gtk_boot.h"
#include "shell/gtk_bridge.h"
#include "shell/gtk_file_dialog.h"
#include "shell/gtk_notify.h"
#include "support/startup_trace.h"

namespace dayweaver::shell {
namespace {

constexpr const char* kScheme = "dayweaver";
constexpr const char* kOrigin = "dayweaver://localhost";

// Tells the shell when the page has drawn its first frame, so the boot screen can go without a
// blank frame between the two: the frame after the first one rendered once the document has been
// parsed (its style sheets block rendering until they have loaded). That is the page's own boot
// screen, drawn from the document before the app's script has run (the script runs after parsing
// and delays DOMContentLoaded, not that frame). The spinner is not "contentful", so the paint
// timing entries cannot say it. Under the start-up trace the shell also hears when the first task
// list is on screen (the rows carry data-task-id) and the page's own performance marks (named
// dwv-...), so the trace shows where the page spends its start. All post
// {milestone, at}, `at` on the system clock.
constexpr const char* kStartupHandler = "startup";
constexpr const char* kStartupScript = R"js((() => {
  const post = (milestone, at) =>
    window.webkit.messageHandlers.startup.postMessage(JSON.stringify({ milestone, at }));
  const parsed = () => {
    if (document.readyState === 'loading') return;
    document.removeEventListener('readystatechange', parsed);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => post('page-first-paint', performance.timeOrigin + performance.now())));
  };
  document.addEventListener('readystatechange', parsed);
})();)js";
constexpr const char* kTasksDrawnScript = R"js((() => {
  const post = (milestone, at) =>
    window.webkit.messageHandlers.startup.postMessage(JSON.stringify({ milestone, at }));
  const drawn = () => {
    if (!document.querySelector('[data-task-id]')) return false;
    // The frame after the one that drew the rows.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => post('tasks-drawn', performance.timeOrigin + performance.now())));
    return true;
  };
  new PerformanceObserver((marks) => {
    for (const mark of marks.getEntries()) {
      if (mark.name.startsWith('dwv-')) post('page-' + mark.name.slice(4), performance.timeOrigin + mark.startTime);
    }
  }).observe({ type: 'mark', buffered: true });
  addEventListener('DOMContentLoaded', () => {
    if (drawn()) return;
    const watch = new MutationObserver(() => drawn() && watch.disconnect());
    watch.observe(document.body, { childList: true, subtree: true });
  });
})();)js";

void add_script(WebKitUserContentManager* content, const char* source) {
  Owned<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
      source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// How long the boot screen may stay after the page has loaded without reporting its first frame
// (a page whose script failed): then the page is shown as it is.
constexpr guint kRevealAfterLoadMs = 5000;

// Answers a request for one of the embedded front end's files.
void serve(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  Response answer = serve_asset(embedded_assets(), path ? path : "/");
  auto body = std::make_unique<std::string>(std::move(answer.body));
  const gsize size = body->size();
  const char* data = body->data();
  Owned<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
      data, size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, body.release()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.mime.c_str());
  // The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content type is also a header, so that the page sees it on fetch() answers.
  soup_message_headers_append(headers, "Content-Type", answer.mime.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // Frames may show the app's own files only: a remote page never runs inside the window.
  soup_message_headers_append(headers, "Content-Security-Policy", "frame-src 'self'");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

GtkShell::GtkShell(Options options, Config config) : ShellCore(std::move(options), std::move(config)) {
  automation_ = automation_requested(this->options().args);
  look_path_ = look_file(this->config().identifier);
  // The boot module's application and window become the shell's.
  std::unique_ptr<Boot> taken = std::move(mutable_options().boot);
  auto& boot = static_cast<GtkBoot&>(*taken);
  app_ = std::move(boot.app);
  window_ = boot.window;
  overlay_ = boot.overlay;
  boot_ = boot.screen;
  colours_ = boot.colours;
  if (window_) {
    set_window_label(this->config().windows.front().label);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       contained([self] {
                         auto* shell = static_cast<GtkShell*>(self);
                         shell->window_ = nullptr;
                         shell->view_ = nullptr;
                         shell->overlay_ = nullptr;
                         shell->boot_ = nullptr;
                       });
                     }),
                     this);
  }
  g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                     contained([self] { static_cast<GtkShell*>(self)->activate(); });
                   }),
                   this);
  notify_init(this->config().product_name.c_str());
}

GtkShell::~GtkShell() {
  if (notify_is_initted()) notify_uninit();
}

int GtkShell::run() {
  // GApplication would read the arguments as its own options; the program ignores them.
  int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  return setup_status() != 0 ? setup_status() : status;
}

void GtkShell::notify(std::string title, std::string body) {
  on_main([title = std::move(title), body = std::move(body)] { show_notification(title, body); });
}

void GtkShell::alert(std::string title, std::string body) {
  on_main([this, title = std::move(title), body = std::move(body)] {
    GtkWidget* dialog = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // A command in the text can be copied into a terminal.
    GList* labels =
        gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    for (GList* label = labels; label; label = label->next) {
      if (GTK_IS_LABEL(label->data)) gtk_label_set_selectable(GTK_LABEL(label->data), TRUE);
    }
    g_list_free(labels);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* closed, gint, gpointer) {
                       contained([closed] { gtk_widget_destroy(GTK_WIDGET(closed)); });
                     }),
                     nullptr);
    gtk_widget_show(dialog);
  });
}

Status GtkShell::register_updater(const json& settings) {
  DW_ASSIGN_OR_RETURN(auto updater,
                      Updater::create(settings, config().version, InstallPlace{options().executable, loaded_module()},
                                      options().before_update));
  updater_ = std::make_unique<Updater>(std::move(updater));
  return {};
}

void GtkShell::post(std::function<void()> work) { on_main(std::move(work)); }

void GtkShell::deliver(const std::string& event, const std::string& payload) {
  if (view_) shell::deliver(view_, event, payload);
}

void GtkShell::choose_files(FileRequest request, FilesChosen done) {
  show_file_dialog(window_, request, std::move(done));
}

Status GtkShell::store_look(const json& look) { return shell::store_look(look_path_, look); }

void GtkShell::check_update(std::function<void(Result<json>)> done) {
  if (!updater_) return done(fail(kNoUpdater));
  updater_->check(std::move(done));
}

void GtkShell::install_update(std::function<void(Status)> done) {
  if (!updater_) return done(fail(kNoUpdater));
  updater_->download_and_install(std::move(done));
}

std::string GtkShell::restart() {
  return relaunch(options().executable, options().args, updater_ && updater_->installed());
}

void GtkShell::quit() { g_application_quit(G_APPLICATION(app_.get())); }

// The window is already on screen with the boot screen (the boot module drew it while this
// module loaded); WebKit starts now, and the app's own setup runs while its processes start.
void GtkShell::activate() {
  if (view_) {
    gtk_window_present(window_);
    return;
  }
  if (window_) {
    start_web_view(config().windows.front());
    return;
  }
  if (config().windows.empty()) set_up();
}

GObjectPtr<WebKitWebContext> GtkShell::create_context() {
  // Local storage (theme, mode, last update check) lives in the app's own data folder.
  GText data(g_build_filename(g_get_user_data_dir(), config().identifier.c_str(), "webview", nullptr));
  GText cache(g_build_filename(g_get_user_cache_dir(), config().identifier.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> manager(
      webkit_website_data_manager_new("base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), nullptr)));

  webkit_web_context_register_uri_scheme(
      context.get(), kScheme,
      +[](WebKitURISchemeRequest* request, gpointer) {
        try {
          serve(request);
        } catch (...) {
          Owned<GError, g_error_free> error(
              g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "The file could not be served."));
          webkit_uri_scheme_request_finish_error(request, error.get());
        }
      },
      nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (automation_) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       contained([&] { static_cast<GtkShell*>(self)->automation_started(session); });
                     }),
                     this);
  }
  return context;
}

void GtkShell::start_web_view(const WindowConfig& settings) {
  context_ = create_context();
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_script(content.get(), bridge_script().c_str());
  add_script(content.get(), kStartupScript);
  if (startup_trace::enabled()) add_script(content.get(), kTasksDrawnScript);
  g_signal_connect(content.get(), "script-message-with-reply-received::dayweaver",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     try {
                       // The page posts the call as JSON text.
                       GText text(jsc_value_to_string(message));
                       static_cast<GtkShell*>(self)->received(text ? text.get() : "",
                                                              make_reply(reply, jsc_value_get_context(message)));
                     } catch (...) {
                       webkit_script_message_reply_return_error_message(reply, "The command failed unexpectedly.");
                     }
                     return TRUE;
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kBridgeHandler, nullptr);
  g_signal_connect(content.get(), "script-message-received::startup",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     contained([&] {
                       GText text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
                       static_cast<GtkShell*>(self)->startup_message(text ? text.get() : "");
                     });
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(content.get(), kStartupHandler);

  // The page is a document-style interface drawn in software. GPU compositing would cost the
  // web process a GL context and shader compilation at every start (about 90 MB and a quarter
  // of a second with a software GL) and, with some drivers, a blank window; nothing here needs it.
  GObjectPtr<WebKitSettings> web_settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(web_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content.get(), "settings", web_settings.get(), "is-controlled-by-automation",
                                       automation_ ? TRUE : FALSE, nullptr));
  // Until the page paints, the view shows the page's background rather than white.
  GdkRGBA background{};
  if (gdk_rgba_parse(&background, colours_.background)) webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) -> gboolean {
                     try {
                       return static_cast<GtkShell*>(self)->decide(decision, type);
                     } catch (...) {
                       // A navigation the shell could not judge does not happen.
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                   }),
                   this);
  // The page (or an automation client) asked to close: the app ends with its one window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     contained([self] {
                       auto* shell = static_cast<GtkShell*>(self);
                       if (shell->window_) gtk_widget_destroy(GTK_WIDGET(shell->window_));
                     });
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     contained([&] {
                       if (event == WEBKIT_LOAD_COMMITTED) startup_trace::mark("web-process-ready");
                       if (event != WEBKIT_LOAD_FINISHED || !static_cast<GtkShell*>(self)->boot_) return;
                       g_timeout_add(
                           kRevealAfterLoadMs,
                           +[](gpointer self) -> gboolean {
                             contained([self] { static_cast<GtkShell*>(self)->reveal_page(); });
                             return G_SOURCE_REMOVE;
                           },
                           self);
                     });
                   }),
                   this);

  // The page is asked for before the view goes into the window: showing the view in a window
  // on screen realizes it at once, and WebKit opens its EGL display then (with a software
  // driver that loads LLVM), which need not hold up the request to the web process.
  webkit_web_view_load_uri(view_, start_url(settings).c_str());
  startup_trace::mark("web-view-loading");
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
  // The boot screen covers the view until the page's first frame, yet GTK still draws the view
  // beneath it at every turn of the spinner, and WebKit's drawing waits (up to half a second) for
  // the web process, which may itself be waiting for this thread to serve the page's files. So
  // the view is drawn only once the boot screen has gone.
  g_signal_connect(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                     return static_cast<GtkShell*>(self)->boot_ != nullptr;
                   }),
                   this);
  gtk_widget_show(GTK_WIDGET(view_));
  // The app's own setup (database, routine runner) runs while WebKit's processes start. A
  // command that arrives first runs it at once (see received).
  g_idle_add(
      +[](gpointer self) -> gboolean {
        contained([self] { static_cast<GtkShell*>(self)->set_up(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::startup_message(const std::string& text) {
  json message = json::parse(text, nullptr, false);
  if (!message.is_object() || !message["at"].is_number()) return;
  const std::string milestone = message.value("milestone", std::string());
  const bool named = milestone.size() <= 64 && std::ranges::all_of(milestone, [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                     });
  // Only the traced start forwards the page's own marks; the first frame reveals the page always.
  if (milestone != "page-first-paint" && (!named || milestone.empty() || !startup_trace::enabled())) return;
  startup_trace::mark_epoch(milestone, message["at"].get<double>());
  if (milestone == "page-first-paint") reveal_page();
}

void GtkShell::reveal_page() {
  if (!boot_) return;
  gtk_widget_destroy(boot_);
  boot_ = nullptr;
  startup_trace::mark("boot-screen-gone");
  if (set_up() && options().page_shown) options().page_shown(*this);
}

std::string GtkShell::start_url(const WindowConfig& settings) const {
#ifdef DAYWEAVER_DEV_SERVER
  if (!config().dev_url.empty()) return config().dev_url;
#endif
  return std::string(kOrigin) + "/" + settings.url;
}

bool GtkShell::own_page(const char* uri) const {
  const std::string address = uri ? uri : "";
  auto starts = [&](const std::string& prefix) {
    return !prefix.empty() && address.compare(0, prefix.size(), prefix) == 0;
  };
#ifdef DAYWEAVER_DEV_SERVER
  if (starts(config().dev_url)) return true;
#endif
  return starts(std::string(kOrigin) + "/") || address == "about:blank";
}

// Navigation stays on the app's own pages; web links open in the system's browser.
gboolean GtkShell::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (uri &&
      (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "mailto:"))) {
    gtk_show_uri_on_window(window_, uri, GDK_CURRENT_TIME, nullptr);
  }
  return TRUE;
}

void GtkShell::automation_started(WebKitAutomationSession* session) {
  Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config().product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(config().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  // The automation client drives the one existing window rather than opening a new one.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return contained<WebKitWebView*>(nullptr, [self] { return static_cast<GtkShell*>(self)->view_; });
                   }),
                   this);
}

}  // namespace dayweaver::shell

// The module's one entry point, looked up by name by the executable.
extern "C" __attribute__((visibility("default"))) dayweaver::shell::Shell* dayweaver_shell_create(
    dayweaver::shell::Options options) {
  using namespace dayweaver::shell;
  try {
    auto config = parse_config(options.config);
    if (!config) {
      std::fprintf(stderr, "dayweaver: %s\n", config.error().c_str());
      return nullptr;
    }
    if (!options.boot) {
      std::fputs("dayweaver: the shell was started without its window.\n", stderr);
      return nullptr;
    }
    return new GtkShell(std::move(options), std::move(*config));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dayweaver: %s\n", error.what());
    return nullptr;
  }
}
