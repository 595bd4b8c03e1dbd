// The GTK 3 + WebKitGTK 4.1 backend of the desktop shell.
//
// Threads: GTK, WebKit and JavaScriptCore objects are touched on the main thread only. Work that
// arrives from other threads (a late command answer, an event, a notification) is posted to the
// main context with `on_main`. Exceptions never leave a GLib callback: each one catches at its
// own entry.
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/assets.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/updater.h"

namespace dayweaver::shell {
namespace {

// These three change together: the origin begins with the scheme, and the handler name also stands
// in the bridge script and in the detail of the signal that create_window connects. If they
// differ, messages from the page reach no handler.
constexpr const char* kScheme = "dayweaver";
constexpr const char* kOrigin = "dayweaver://localhost";
constexpr const char* kHandler = "dayweaver";

// Defines `window.__DAYWEAVER__` before any script of the page runs. Commands travel as JSON
// text and their answers come back as JSON text that is parsed here: nothing the native side
// sends is ever run as script. Events arrive through `_deliver`, called with the event name and
// the payload's JSON text as arguments of a fixed function body.
constexpr const char* kBridgeScript = R"js((() => {
  if (window.__DAYWEAVER__) return;
  const handler = window.webkit.messageHandlers.dayweaver;
  const listeners = new Map();
  let nextId = 1;
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : args })).then(
      (text) => JSON.parse(text),
      (error) => { throw error instanceof Error ? error.message : String(error); });
  const bridge = {
    invoke,
    listen(event, callback) {
      const name = String(event);
      const id = nextId++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, callback);
      return Promise.resolve(() => { listeners.get(name)?.delete(id); });
    },
    _deliver(event, payloadText) {
      const callbacks = listeners.get(String(event));
      if (!callbacks) return;
      const payload = JSON.parse(payloadText);
      for (const callback of [...callbacks.values()]) {
        try { callback(payload); } catch (error) { console.error(error); }
      }
    },
  };
  Object.defineProperty(window, '__DAYWEAVER__', { value: Object.freeze(bridge) });
})();)js";

// Runs `work` on the main thread: at once when called there, else from the main loop.
void on_main(std::function<void()> work) {
  // The null context is GLib's default one, which the application's main loop runs. The function
  // object is on the heap because the call may outlive this frame; the destroy callback deletes it
  // after the work has run.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
          // A fault in posted work must not unwind through GLib; the work is dropped.
        }
        // Work runs exactly once. Returning G_SOURCE_CONTINUE would repeat it, both as a source in
        // the loop and in the direct call.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// One pending answer to the page. The first answer wins; one that never comes (a fault in a
// handler) rejects the page's promise when the last copy of the Reply goes away.
class PendingReply {
 public:
  // WebKit lends both objects for the length of the signal handler only. Taking a reference on
  // each lets a command answer long after the handler has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // Copies are ruled out because the destructor gives back exactly one reference to each object.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // After a real answer the call to answer() does nothing, so the failure text reaches the page
  // only when nobody replied. It has to come before the two releases, since answering uses both
  // objects.
  ~PendingReply() {
    answer(fail("The command ended without an answer."));
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  // Main thread only.
  void answer(Answer result) {
    if (answered_) return;
    answered_ = true;
    if (result) {
      // The JSON goes over as a plain JavaScript string, which the bridge's invoke() turns into a
      // value with JSON.parse. The text must therefore be valid JSON, "null" for a command with
      // nothing to say.
      JSCValue* value = jsc_value_new_string(context_, result->c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      // This rejects the page's promise; the bridge then throws the bare message text, not an
      // Error object.
      webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

// Wraps WebKit's reply in a callable that may be copied, kept and called from another thread. The
// copies share one PendingReply, so its answered_ flag covers them all, and both answering and
// destroying go through on_main.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  // The holder is destroyed on the main thread whichever thread drops the last copy.
  std::shared_ptr<PendingReply> pending(new PendingReply(reply, context), [](PendingReply* p) {
    on_main([p] { delete p; });
  });
  // The posted closure holds its own share of the pending reply, so the object survives until the
  // answer is sent even if the caller drops its Reply at once. It is mutable so that the result
  // can be moved out.
  return [pending](Answer result) { on_main([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); }); };
}

// Gives compact JSON. Bytes that are not valid UTF-8, possible in a file name for instance, become
// the replacement character; the library's default handler would throw on them.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Declared ahead because the function type names the shell, while the table of functions needs the
// complete class and so comes after it.
class GtkShell;
using ShellFunction = void (*)(GtkShell& shell, const json& args, Reply reply);
struct FunctionEntry {
  std::string_view name;
  ShellFunction run;
};

// Owns the application, its one window and the web view. run() enters the main loop, whose
// "activate" signal leads to the setup callback and then to the window. Calls from the page arrive
// in received(), which hands them to a function of the table or to options_.invoke; events go the
// other way through emit() and deliver(). The window and view pointers are null before the window
// is made and again after it is destroyed, so code that uses them has to check.
class GtkShell final : public Shell {
 public:
  // The arguments are searched first because the flags have to be known when the application
  // object is made. They stay in options_, where process_restart reads them again.
  GtkShell(Options options, Config config) : options_(std::move(options)), config_(std::move(config)) {
    for (const std::string& arg : options_.args) {
      if (arg == "--automation") automation_ = true;
    }
    // Under automation a second instance must start its own window rather than hand over to a
    // running one.
    auto flags = automation_ ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    // The identifier is the application's ID on the session bus. Without the non-unique flag, a
    // second launch with the same ID activates the running instance and opens no window of its
    // own.
    app_ = gtk_application_new(config_.identifier.c_str(), flags);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                       static_cast<GtkShell*>(self)->activate();
                     }),
                     this);
    notify_init(config_.product_name.c_str());
  }

  ~GtkShell() override {
    if (notify_is_initted()) notify_uninit();
    g_clear_object(&app_);
  }

  int run() override {
    // GApplication would read the arguments as its own options; the program ignores them.
    int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
    // A failed setup leaves the loop through quit(), which does not itself set a failing exit
    // status; status_ carries the 1 out to the caller.
    return status_ != 0 ? status_ : status;
  }

  // May be called from any thread: the strings are moved into the posted closure, and the view is
  // looked at only on the main thread. The closure keeps a plain pointer to the shell, so the
  // shell must outlive work still waiting in the loop.
  void emit(std::string event, std::string payload) override {
    on_main([this, event = std::move(event), payload = std::move(payload)] { deliver(event, payload); });
  }

  void notify(std::string title, std::string body) override {
    on_main([title = std::move(title), body = std::move(body)] {
      NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
      notify_notification_show(notification, nullptr);  // failures are ignored by design
      g_object_unref(notification);
    });
  }

  // On failure updater_ keeps what it held, null at first, and updater_check goes on answering
  // that there is no updater.
  Status register_updater(const json& settings) override {
    auto updater = Updater::create(settings, config_.version);
    if (!updater) return fail(updater.error());
    updater_ = std::make_unique<Updater>(std::move(*updater));
    return {};
  }

  // For the shell functions.
  const Config& config() const { return config_; }
  const Options& options() const { return options_; }
  GtkWindow* window() const { return window_; }
  Updater* updater() const { return updater_.get(); }
  void quit() { g_application_quit(G_APPLICATION(app_)); }

  // Main thread only. An event that comes before the view exists or after the window has closed is
  // dropped, not queued. The payload must be JSON text, because the bridge parses it.
  void deliver(const std::string& event, const std::string& payload) {
    if (!view_) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "event", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
    // The dictionary's keys become the parameters "event" and "payload" of the script body, so
    // quotes or line breaks in the values need no escaping. The length -1 means the body ends at
    // its null, and the null world is the page's own, where the bridge lives.
    webkit_web_view_call_async_javascript_function(
        view_, "if (window.__DAYWEAVER__) window.__DAYWEAVER__._deliver(event, payload);", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

 private:
  // Can run more than once: launching the program again while it is running activates this
  // instance, and an existing window is then only brought to the front.
  void activate() {
    if (window_) {
      gtk_window_present(window_);
      return;
    }
    if (!set_up_) {
      // Set before the callback runs, so that setup happens once at most, even if it fails or
      // another activation follows.
      set_up_ = true;
      Status setup;
      try {
        // Setup comes before the window, so whatever it registers, such as the updater, is in
        // place before the page can make its first call. Without a callback, the default Status
        // counts as success.
        if (options_.setup) setup = options_.setup(*this);
      } catch (const std::exception& error) {
        setup = fail(error.what());
      }
      if (!setup) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
        status_ = 1;
        quit();
        return;
      }
    }
    if (config_.windows.empty()) return;
    // Only the first configured window is opened; further entries in the configuration have no
    // effect here.
    create_window(config_.windows.front());
  }

  // The caller receives the reference to the new context. The scheme is registered here, before a
  // view exists, because the first page is itself loaded through it.
  WebKitWebContext* create_context() {
    // Local storage (theme, mode, last update check) lives in the app's own data folder.
    gchar* data = g_build_filename(g_get_user_data_dir(), config_.identifier.c_str(), "webview", nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), config_.identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data,
                                                                        "base-cache-directory", cache, nullptr);
    g_free(data);
    g_free(cache);
    // Made with g_object_new because the data manager can be given to a context only at
    // construction. The context takes its own reference, so the local one is released.
    WebKitWebContext* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
    g_object_unref(manager);

    webkit_web_context_register_uri_scheme(
        context, kScheme,
        +[](WebKitURISchemeRequest* request, gpointer) {
          try {
            serve(request);
          } catch (...) {
            // Every request has to be finished, with an error if need be; otherwise the load in
            // the page would stay pending. Catching here also keeps C++ exceptions out of WebKit's
            // C code.
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "The file could not be served.");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
          }
        },
        nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marks the scheme as a secure origin, so that WebKit treats the pages like ones from https
    // and does not withhold features reserved for secure contexts.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    // Lets requests to this scheme go through the CORS checks, which the
    // Access-Control-Allow-Origin header set in serve() then answers.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    if (automation_) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         static_cast<GtkShell*>(self)->automation_started(session);
                       }),
                       this);
    }
    return context;
  }

  // Answers one request from the embedded files. Whatever status serve_asset gives, a missing
  // file's included, is passed on as a normal response with its body.
  static void serve(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    Response answer = serve_asset(embedded_assets(), path ? path : "/");
    // The body moves to the heap because WebKit reads the stream after this function has returned.
    // The GBytes object owns the string and deletes it when its last reference goes, so nothing
    // here may free it.
    auto* body = new std::string(std::move(answer.body));
    const gsize size = body->size();
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The content type is also a header, so that the page sees it on fetch() answers.
    soup_message_headers_append(headers, "Content-Type", answer.mime.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    // Makes WebKit check again before it reuses a stored copy, so that files cached from an
    // earlier build do not hide the current ones.
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    // The response takes ownership of the headers, which is why they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  // The order matters: the bridge script and the message handler are attached before the view is
  // made, and the view's signals before the address is loaded, so the page's first script already
  // finds a working bridge.
  void create_window(const WindowConfig& settings) {
    context_ = create_context();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The script goes into the top frame only, so an embedded frame gets no bridge object.
    // Injecting at document start puts it ahead of the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Connected before the handler is registered below, so that no message can arrive with nobody
    // listening.
    g_signal_connect(content, "script-message-with-reply-received::dayweaver",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       try {
                         static_cast<GtkShell*>(self)->received(message, reply);
                       } catch (...) {
                         webkit_script_message_reply_return_error_message(reply, "The command failed unexpectedly.");
                       }
                       // TRUE tells WebKit that the message is taken care of, so the reply may
                       // follow later; PendingReply keeps it alive until then.
                       return TRUE;
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);

    // The page is a document-style interface drawn in software. GPU compositing would cost the
    // web process a GL context and shader compilation at every start (about 90 MB and a quarter
    // of a second with a software GL) and, with some drivers, a blank window; nothing here needs it.
    WebKitSettings* web_settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The context, the content manager and the automation flag can be set only while the view is
    // being constructed, hence g_object_new with properties. The view keeps its own references, so
    // the local ones are dropped afterwards.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                         "settings", web_settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                         nullptr));
    g_object_unref(web_settings);
    g_object_unref(content);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                                             WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                       return static_cast<GtkShell*>(self)->decide(decision, type);
                     }),
                     this);
    // The page (or an automation client) asked to close: the app ends with its one window.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       // Destroying the window fires the "destroy" handler below, which clears
                       // both pointers. It also takes the window away from the application, whose
                       // main loop ends when no window is left.
                       if (shell->window_) gtk_widget_destroy(GTK_WIDGET(shell->window_));
                     }),
                     this);

    window_ = GTK_WINDOW(gtk_application_window_new(app_));
    gtk_window_set_title(window_, settings.title.c_str());
    gtk_window_set_default_size(window_, settings.width, settings.height);
    gtk_window_set_resizable(window_, settings.resizable);
    gtk_window_set_decorated(window_, settings.decorations);
    gtk_window_set_icon_name(window_, config_.identifier.c_str());
    // One limit is enough to set the hint. With a minimum width of 800 and a minimum height of 0,
    // the configuration limits only the width.
    if (settings.min_width > 0 || settings.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = settings.min_width;
      hints.min_height = settings.min_height;
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (settings.maximized) gtk_window_maximize(window_);
    if (settings.fullscreen) gtk_window_fullscreen(window_);
    // The widgets are going away here. With the pointers cleared, a late event or window function
    // sees null instead of a destroyed object.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       shell->window_ = nullptr;
                       shell->view_ = nullptr;
                     }),
                     this);
    // The window now owns the view, so view_ is only a borrowed pointer that ends with the window.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    set_window_icon();

    // Must be set before the page loads, because received() looks up the page's grants under this
    // label.
    label_ = settings.label;
    webkit_web_view_load_uri(view_, start_url(settings).c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
  }

  std::string start_url(const WindowConfig& settings) const {
#ifdef DAYWEAVER_DEV_SERVER
    if (!config_.dev_url.empty()) return config_.dev_url;
#endif
    return std::string(kOrigin) + "/" + settings.url;
  }

  // The logo from the embedded front end is the window's icon too.
  void set_window_icon() {
    Response icon = serve_asset(embedded_assets(), "/favicon.svg");
    if (icon.status != 200) return;
    // Null when the system has no SVG loader for GdkPixbuf; the window then keeps the icon name
    // set in create_window.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
    if (!loader) return;
    // The size must be set before the first write, so that the drawing is rendered at 128 by 128
    // and not scaled afterwards.
    gdk_pixbuf_loader_set_size(loader, 128, 128);
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.body.data()), icon.body.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // The pixbuf belongs to the loader. The window takes its own reference, so releasing the
      // loader below is fine.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window_, pixbuf);
    } else {
      // A loader has to be closed before its last reference goes, also after a failed write;
      // GdkPixbuf warns otherwise.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  bool own_page(const char* uri) const {
    const std::string address = uri ? uri : "";
    auto starts = [&](const std::string& prefix) {
      // An empty prefix would match every address, so an unset setting must count as no match.
      return !prefix.empty() && address.compare(0, prefix.size(), prefix) == 0;
    };
#ifdef DAYWEAVER_DEV_SERVER
    if (starts(config_.dev_url)) return true;
#endif
    return starts(std::string(kOrigin) + "/") || address == "about:blank";
  }

  // Navigation stays on the app's own pages; web links open in the system's browser.
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // FALSE leaves other decisions, such as those about a response, to WebKit's default
      // handling.
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only navigation in the view itself may use an own page. A request for a new window is
    // refused even for one, because the shell keeps a single view.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_page(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // Only web and mail addresses are handed to the desktop. Anything else, "file:" for example,
    // is ignored without a message.
    if (uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "mailto:"))) {
      gtk_show_uri_on_window(window_, uri, GDK_CURRENT_TIME, nullptr);
    }
    return TRUE;
  }

  void automation_started(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config_.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // The variables start at 0, so missing parts stay 0: "1.4.2" gives 1, 4, 2 and "1.4" gives 1,
    // 4, 0. Text after the third number is not read.
    std::sscanf(config_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The automation client drives the one existing window rather than opening a new one.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       // The view returned must have been made as controlled by automation, which
                       // create_window does when automation_ is set.
                       return static_cast<GtkShell*>(self)->view_;
                     }),
                     this);
  }

  void received(JSCValue* message, WebKitScriptMessageReply* raw_reply) {
    // Made before anything can fail: if a later step throws, or a command drops the reply,
    // PendingReply still rejects the page's promise.
    Reply reply = make_reply(raw_reply, jsc_value_get_context(message));
    gchar* text = jsc_value_to_string(message);
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object and so ends in the check below.
    json call = json::parse(text ? text : "", nullptr, false);
    g_free(text);
    if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
      return reply(fail("A bridge message must be an object with a \"command\" text."));
    }
    const std::string command = call["command"].get<std::string>();
    static const json kNoArgs = json::object();
    // A reference, not a copy. It points into `call`, which ends with this function, so a shell
    // function that answers later must copy what it needs before it returns.
    const json& args = call.contains("args") ? call["args"] : kNoArgs;
    // Names in the table come first, so an app command of the same name is never reached. A shell
    // function that is not granted is refused here, not passed on to the app.
    if (const FunctionEntry* function = find_function(command)) {
      if (!config_.allows(label_, command)) {
        return reply(fail(command + " not allowed on window " + label_ + ": it is not among the shell functions granted to the page"));
      }
      return function->run(*this, args, std::move(reply));
    }
    if (!options_.invoke) return reply(fail("command " + command + " not found"));
    options_.invoke(command, args, std::move(reply));
  }

  static const FunctionEntry* find_function(std::string_view name);

  Options options_;
  Config config_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  // Borrowed: GTK owns the window and the window owns the view. Both pointers are set in
  // create_window and cleared by the "destroy" handler.
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  std::string label_;
  std::unique_ptr<Updater> updater_;
  bool automation_ = false;
  bool set_up_ = false;
  int status_ = 0;
};

// ---- Shell functions -------------------------------------------------------------------
// Each answers through `reply`; which of them the page may call is the configuration's grant.

std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Adds the page's file filters, skipping malformed entries. An entry named "Images" with the
// extensions "png" and "jpg" becomes one filter with the patterns "*.png" and "*.jpg", so
// extensions come without a dot.
void add_filters(GtkFileChooser* chooser, const json& args) {
  auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) return;
  for (const json& entry : *filters) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(entry, "name").c_str());
    if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
      for (const json& extension : *extensions) {
        if (extension.is_string()) gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Carries the reply from the moment a file dialog is shown until the user responds. It is
// allocated in run_file_dialog and owned, then freed, by file_dialog_answered.
struct DialogRequest {
  DialogRequest(Reply answer, bool many) : reply(std::move(answer)), multiple(many) {}
  Reply reply;
  bool multiple;
};

// Answers null when the user cancels, a list of paths when several may be chosen, and otherwise
// the single path as text. With `multiple` set, even one chosen file comes back as a list of one.
void file_dialog_answered(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    json paths = json::array();
    for (GSList* item = files; item; item = item->next) paths.push_back(static_cast<char*>(item->data));
    // The JSON array holds copies of the names by now, so the list and its strings can go.
    g_slist_free_full(files, g_free);
    if (request->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths[0];
    }
  }
  request->reply(json_text(answer));
  // Gives back the reference from gtk_file_chooser_native_new. A native dialog is not a widget, so
  // GTK does not keep or destroy it for us.
  g_object_unref(native);
}

// Shows the dialog and returns at once, so the main loop keeps running; the answer comes from
// file_dialog_answered.
void run_file_dialog(GtkShell& shell, const json& args, Reply reply, GtkFileChooserAction action) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::string title = text_arg(args, "title");
  if (title.empty()) title = save ? "Save File" : "Open File";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), shell.window(), action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A save dialog names exactly one file, so a request for several is ignored there.
  const bool multiple = !save && args.value("multiple", false);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  if (std::string start = text_arg(args, "defaultPath"); !start.empty()) {
    // When saving, the file usually does not exist yet, so the path is split: "/home/me/plan.json"
    // opens "/home/me" and suggests "plan.json". A bare "plan.json" has the folder ".", which is
    // skipped, and only the name is suggested.
    if (save && !g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gchar* folder = g_path_get_dirname(start.c_str());
      gchar* name = g_path_get_basename(start.c_str());
      if (std::strcmp(folder, ".") != 0) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(file_dialog_answered),
                   new DialogRequest(std::move(reply), multiple));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Any response, the OK button or closing the dialog, answers null. The heap copy of the Reply made
// in dialog_message is freed here.
void message_dialog_answered(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  (*reply)(json_text(nullptr));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void dialog_message(GtkShell& shell, const json& args, Reply reply) {
  // The "%s" format keeps percent signs in the page's message from being read as format
  // directives.
  GtkWidget* dialog = gtk_message_dialog_new(shell.window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             text_arg(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_arg(args, "title").c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(message_dialog_answered),
                   new Reply(std::move(reply)));
  gtk_widget_show(dialog);
}

json size_of(int width, int height) { return {{"width", width}, {"height", height}}; }

bool has_state(GtkShell& shell, GdkWindowState state) {
  // The GDK window exists only once the GTK window has been realized. Before that, and after
  // closing, each state reads as false instead of failing.
  GdkWindow* window = shell.window() ? gtk_widget_get_window(GTK_WIDGET(shell.window())) : nullptr;
  return window && (gdk_window_get_state(window) & state);
}

// Without a window (it is being closed) the window functions answer this.
constexpr const char* kNoWindow = "The window is closed.";

// The lambdas capture nothing, since each has to convert to a plain function pointer; what they
// need comes through the shell argument. Lookup takes the first match, so names must be unique.
const FunctionEntry kFunctions[] = {
    {"app_name", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().product_name)); }},
    {"app_version", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().version)); }},
    {"app_identifier", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().identifier)); }},
    {"app_shell_version",
     [](GtkShell&, const json&, Reply r) {
       // These calls report the WebKitGTK library loaded at run time, which can differ from the
       // one the program was built against.
       r(json_text(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
                   std::to_string(webkit_get_micro_version())));
     }},
    {"event_emit",
     [](GtkShell& s, const json& args, Reply r) {
       // The event goes back to listeners in the same page through deliver(). A missing payload is
       // sent as null.
       s.deliver(text_arg(args, "event"), json_text(args.value("payload", json())));
       r(json_text(nullptr));
     }},
    {"event_emit_to",
     [](GtkShell& s, const json& args, Reply r) {
       // "main" is the only target that receives anything; for another one the event is dropped
       // and the call still succeeds with null.
       if (text_arg(args, "target") == "main") s.deliver(text_arg(args, "event"), json_text(args.value("payload", json())));
       r(json_text(nullptr));
     }},
    {"window_inner_size",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.window()) return r(fail(kNoWindow));
       int width = 0, height = 0;
       gtk_window_get_size(s.window(), &width, &height);
       r(json_text(size_of(width, height)));
     }},
    {"window_outer_size",
     [](GtkShell& s, const json&, Reply r) {
       GdkWindow* window = s.window() ? gtk_widget_get_window(GTK_WIDGET(s.window())) : nullptr;
       if (!window) return r(fail(kNoWindow));
       GdkRectangle frame;
       // The frame extents include the window manager's borders and title bar, which
       // gtk_window_get_size leaves out. They need a realized GDK window, hence the different
       // check.
       gdk_window_get_frame_extents(window, &frame);
       r(json_text(size_of(frame.width, frame.height)));
     }},
    {"window_position",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.window()) return r(fail(kNoWindow));
       int x = 0, y = 0;
       gtk_window_get_position(s.window(), &x, &y);
       r(json_text({{"x", x}, {"y", y}}));
     }},
    {"window_is_maximized", [](GtkShell& s, const json&, Reply r) { r(json_text(has_state(s, GDK_WINDOW_STATE_MAXIMIZED))); }},
    {"window_is_fullscreen", [](GtkShell& s, const json&, Reply r) { r(json_text(has_state(s, GDK_WINDOW_STATE_FULLSCREEN))); }},
    {"window_is_focused",
     [](GtkShell& s, const json&, Reply r) { r(json_text(s.window() && gtk_window_is_active(s.window()))); }},
    {"window_scale_factor",
     [](GtkShell& s, const json&, Reply r) {
       r(json_text(s.window() ? gtk_widget_get_scale_factor(GTK_WIDGET(s.window())) : 1));
     }},
    {"window_title",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.window()) return r(fail(kNoWindow));
       const char* title = gtk_window_get_title(s.window());
       r(json_text(title ? title : ""));
     }},
    {"window_theme",
     [](GtkShell&, const json&, Reply r) {
       gboolean dark = FALSE;
       // Reads GTK's preference for a dark variant, not the name of the theme in use, so a theme
       // that is dark by itself can still be reported as "light".
       g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
       r(json_text(dark ? "dark" : "light"));
     }},
    {"window_toggle_maximize",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.window()) return r(fail(kNoWindow));
       // GTK only passes the wish to the window manager. The answer can therefore arrive before
       // the state has changed, and window_is_maximized may briefly give the old value.
       if (gtk_window_is_maximized(s.window())) {
         gtk_window_unmaximize(s.window());
       } else {
         gtk_window_maximize(s.window());
       }
       r(json_text(nullptr));
     }},
    {"dialog_open", [](GtkShell& s, const json& a, Reply r) { run_file_dialog(s, a, std::move(r), a.value("directory", false) ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN); }},
    {"dialog_save", [](GtkShell& s, const json& a, Reply r) { run_file_dialog(s, a, std::move(r), GTK_FILE_CHOOSER_ACTION_SAVE); }},
    {"dialog_message", dialog_message},
    {"process_restart",
     [](GtkShell& s, const json&, Reply r) {
       // Answered first because a successful execv never returns: the process image, this reply
       // included, is replaced.
       r(json_text(nullptr));
       // Replaced in place by a fresh start of the same executable with the same arguments.
       const Options& options = s.options();
       // The pointers refer to the strings in options_, which stay in place until the call. execv
       // needs the closing null, and by convention the first argument is the program's name.
       std::vector<char*> argv;
       for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
       argv.push_back(nullptr);
       execv(options.executable.c_str(), argv.data());
     }},
    {"process_exit", [](GtkShell& s, const json&, Reply r) {
       r(json_text(nullptr));
       s.quit();
     }},
    {"notification_notify",
     [](GtkShell& s, const json& args, Reply r) {
       s.notify(text_arg(args, "title"), text_arg(args, "body"));
       r(json_text(nullptr));
     }},
    {"updater_check",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.updater()) return r(fail("This build of Dayweaver has no updater."));
       // The callback holds a copy of the reply, which keeps the page's promise open until the
       // check is done. If the callback is dropped without being called, the promise is rejected.
       s.updater()->check([r](Result<json> offered) {
         if (!offered) return r(fail(offered.error()));
         r(json_text(*offered));
       });
     }},
};

// Defined after the table it walks. The comparison is exact and case-sensitive, and null tells
// received() to try the app's own commands.
const FunctionEntry* GtkShell::find_function(std::string_view name) {
  for (const FunctionEntry& entry : kFunctions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace
}  // namespace dayweaver::shell

// The module's one entry point, looked up by name by the executable.
extern "C" __attribute__((visibility("default"))) dayweaver::shell::Shell* dayweaver_shell_create(
    dayweaver::shell::Options options) {
  using namespace dayweaver::shell;
  // A null result with a line on stderr is how failure is reported: standard exceptions are caught
  // here and do not cross the C entry point.
  try {
    auto config = parse_config(options.config);
    if (!config) {
      std::fprintf(stderr, "dayweaver: %s\n", config.error().c_str());
      return nullptr;
    }
    // The configuration was parsed from `options` before it is moved away here. The caller
    // receives a plain pointer and with it the ownership of the shell.
    return new GtkShell(std::move(options), std::move(*config));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dayweaver: %s\n", error.what());
    return nullptr;
  }
}
