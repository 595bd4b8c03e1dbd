#include "shell/gtk_boot.h"

#include <gmodule.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "support/startup_trace.h"

// This module's own version (module_version.cpp).
extern "C" const char* dayweaver_module_version();

namespace dayweaver::shell {
namespace {

// How long the start waits for the window's first frame before it goes on without it (a window
// that is never drawn, such as one on a display that is not shown).
constexpr guint kFirstFrameWaitMs = 1000;

GtkWindow* make_window(GtkApplication* app, const WindowConfig& settings) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  if (settings.min_width > 0 || settings.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = settings.min_width;
    hints.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  return window;
}

// With hardware acceleration off (the shell's web view settings) the page is drawn in software
// and this process shows it from shared memory, yet WebKit still opens an EGL display here when
// the web process starts. With Mesa that maps the GL driver and, through it, LLVM: about 29 MB
// that nothing in this process uses. libglvnd reads its list of EGL vendors once, at the first
// EGL call in the process: made here, before any thread, with the list empty, this process gets
// no vendor and WebKit carries on without EGL. The environment is then put back as it was, so
// the web process, started later, loads the vendors it needs (without one it aborts).
void withhold_egl_vendors() {
  constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
  const char* set = g_getenv(kVendorFiles);
  const std::optional<std::string> chosen = set ? std::optional<std::string>(set) : std::nullopt;
  g_setenv(kVendorFiles, "", TRUE);
  if (GModule* egl = g_module_open("libEGL.so.1", G_MODULE_BIND_LOCAL)) {
    // Kept loaded: unloaded, it would forget the empty list and read the vendors again.
    g_module_make_resident(egl);
    gpointer query = nullptr;
    if (g_module_symbol(egl, "eglQueryString", &query)) {
      constexpr int kExtensions = 0x3055;  // EGL_EXTENSIONS, of no display: loads the vendors
      reinterpret_cast<const char* (*)(void*, int)>(query)(nullptr, kExtensions);
    }
  }
  if (chosen) {
    g_setenv(kVendorFiles, chosen->c_str(), TRUE);
  } else {
    g_unsetenv(kVendorFiles);
  }
}

// The app's icon from the icon theme (the system's, or first `icons` when it is a folder) at one
// size. Given the icon's name instead, GTK would hand the window manager every size the theme
// holds, and on X11 none at all when the largest does not fit in one window property.
void set_window_icon(GtkWindow* window, const std::string& identifier, const std::filesystem::path& icons) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  std::error_code unreadable;
  if (std::filesystem::is_directory(icons, unreadable)) gtk_icon_theme_prepend_search_path(theme, icons.c_str());
  constexpr gint kIconSize = 128;
  GObjectPtr<GdkPixbuf> icon(
      gtk_icon_theme_load_icon(theme, identifier.c_str(), kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr));
  if (icon) gtk_window_set_icon(window, icon.get());
}

// Loads the shell module through GModule, whose lock is held across the whole load: a library
// that opens a module from its constructor (libsoup does) would otherwise deadlock against GTK
// opening its own modules on the main thread, each holding the lock the other waits for.
Result<CreateFunction> load_shell(const std::vector<std::filesystem::path>& candidates) {
  std::string errors;
  for (const std::filesystem::path& candidate : candidates) {
    // Local binding keeps the toolkit's symbols out of the executable's namespace.
    if (GModule* module = g_module_open(candidate.c_str(), G_MODULE_BIND_LOCAL)) {
      g_module_make_resident(module);
      gpointer version = nullptr;
      const std::string_view its =
          g_module_symbol(module, kVersionSymbol, &version) ? reinterpret_cast<VersionFunction>(version)() : "";
      if (its != dayweaver_module_version()) return fail(refused_module(candidate, its, dayweaver_module_version()));
      gpointer create = nullptr;
      if (g_module_symbol(module, kCreateSymbol, &create)) return reinterpret_cast<CreateFunction>(create);
      return fail(candidate.string() + " is not the Dayweaver shell");
    }
    if (!errors.empty()) errors += "; ";
    errors += g_module_error();
  }
  return fail(errors.empty() ? std::string("no shell module to load") : errors);
}

}  // namespace

GtkBoot::~GtkBoot() {
  if (window) g_signal_handlers_disconnect_by_data(window, this);
}

std::unique_ptr<GtkBoot> show_boot(const Config& config, bool automation,
                                   const std::vector<std::filesystem::path>& shell_module,
                                   const std::filesystem::path& icons) {
  // The page draws in software, so WebKit's DMA-BUF renderer (buffers shared with a GPU
  // process) has nothing to do; left on, it costs the window's process about 18 MB at start.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  withhold_egl_vendors();
  // GDK probes GLX when it opens the display, to pick visuals for GL drawing, and so loads the
  // GL driver (with a software driver, all of LLVM) before the window can be shown. Nothing in
  // the window draws with GDK's GL: software drawing needs no GLX visual.
  g_setenv("GDK_GL", "disable", FALSE);

  auto boot = std::make_unique<GtkBoot>();
  // Under automation a second instance must start its own window rather than hand over to a
  // running one.
  boot->app.reset(gtk_application_new(config.identifier.c_str(),
                                      automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS));
  // Registering initialises GTK (the application's startup) and finds out whether another
  // instance runs: then this launch shows nothing and its run hands over.
  const bool registered = g_application_register(G_APPLICATION(boot->app.get()), nullptr, nullptr);
  bool drawn = true;
  if (registered && !g_application_get_is_remote(G_APPLICATION(boot->app.get())) && !config.windows.empty()) {
    boot->window = make_window(boot->app.get(), config.windows.front());
    // The user may close the window before the shell has taken it over.
    g_signal_connect(boot->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer boot) {
                       auto* closed = static_cast<GtkBoot*>(boot);
                       closed->window = nullptr;
                       closed->overlay = nullptr;
                       closed->screen = nullptr;
                     }),
                     boot.get());
    g_signal_connect(boot->window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       startup_trace::mark("window-shown");
                       return FALSE;
                     }),
                     nullptr);
    boot->colours = colours_of(read_look(look_file(config.identifier)));
    boot->overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(boot->window), boot->overlay);
    boot->screen = make_boot_screen(boot->window, boot->colours);
    gtk_overlay_add_overlay(GTK_OVERLAY(boot->overlay), boot->screen);
    drawn = false;
    g_signal_connect_after(boot->screen, "draw",
                           G_CALLBACK(+[](GtkWidget* screen, cairo_t*, gpointer flag) -> gboolean {
                             startup_trace::mark("native-frame");
                             g_signal_handlers_disconnect_by_data(screen, flag);
                             *static_cast<bool*>(flag) = true;
                             return FALSE;
                           }),
                           &drawn);
    gtk_widget_show_all(GTK_WIDGET(boot->window));
    gtk_window_present(boot->window);
  }

  // The shell module is loaded once the window has been drawn: the loader allows one load at a
  // time, and drawing the first frame loads modules of its own (the spinner's image reader). The
  // window stays responsive (the spinner turns) while the other thread loads.
  bool waited = false;
  const guint wait = g_timeout_add(
      kFirstFrameWaitMs,
      +[](gpointer waited) -> gboolean {
        *static_cast<bool*>(waited) = true;
        return G_SOURCE_REMOVE;
      },
      &waited);
  std::atomic<bool> loaded{false};
  std::jthread loader;
  while (!loaded) {
    if (!loader.joinable() && (drawn || waited)) {
      loader = std::jthread([&] {
        boot->create = load_shell(shell_module);
        startup_trace::mark("shell-loaded");
        loaded = true;
        g_main_context_wakeup(nullptr);
      });
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!waited) g_source_remove(wait);
  loader.join();
  if (!drawn && boot->screen) g_signal_handlers_disconnect_by_data(boot->screen, &drawn);
  // Not needed for the first frame, so not in its way.
  if (boot->window) set_window_icon(boot->window, config.identifier, icons);
  return boot;
}

}  // namespace dayweaver::shell

// The boot module's one entry point, looked up by name by the executable.
extern "C" __attribute__((visibility("default"))) dayweaver::shell::Boot* dayweaver_boot_show(
    const std::string& config_text, const std::vector<std::string>& args,
    const std::vector<std::filesystem::path>& shell_module, const std::filesystem::path& icons) {
  using namespace dayweaver::shell;
  try {
    auto config = parse_config(config_text);
    if (!config) {
      std::fprintf(stderr, "dayweaver: %s\n", config.error().c_str());
      return nullptr;
    }
    return show_boot(*config, automation_requested(args), shell_module, icons).release();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dayweaver: %s\n", error.what());
    return nullptr;
  }
}
