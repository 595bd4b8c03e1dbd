#include "shell/gtk_functions.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/gobject.h"
#include "shell/gtk_boot_screen.h"
#include "shell/gtk_bridge.h"
#include "shell/gtk_window.h"
#include "shell/updater.h"

namespace dayweaver::shell {
namespace {

std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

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

void free_file_names(GSList* names) { g_slist_free_full(names, g_free); }

struct DialogRequest {
  DialogRequest(Reply answer, bool many) : reply(std::move(answer)), multiple(many) {}
  Reply reply;
  bool multiple;
};

// The dialog's answer; the dialog (its last reference) and the request end here. A fault before
// the Reply answers rejects the page's promise when the request goes.
void file_dialog_answered(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  GObjectPtr<GtkNativeDialog> dialog(native);
  contained([&] {
    json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
      Owned<GSList, free_file_names> files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native)));
      json paths = json::array();
      for (GSList* item = files.get(); item; item = item->next) paths.push_back(static_cast<char*>(item->data));
      if (request->multiple) {
        answer = paths;
      } else if (!paths.empty()) {
        answer = paths[0];
      }
    }
    request->reply(json_text(answer));
  });
}

void run_file_dialog(GtkShell& shell, const json& args, Reply reply, GtkFileChooserAction action) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::string title = text_arg(args, "title");
  if (title.empty()) title = save ? "Save File" : "Open File";
  GObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new(title.c_str(), shell.window(), action, save ? "_Save" : "_Open", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  const bool multiple = !save && args.value("multiple", false);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  if (std::string start = text_arg(args, "defaultPath"); !start.empty()) {
    if (save && !g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      GText folder(g_path_get_dirname(start.c_str()));
      GText name(g_path_get_basename(start.c_str()));
      if (std::strcmp(folder.get(), ".") != 0) gtk_file_chooser_set_current_folder(chooser, folder.get());
      gtk_file_chooser_set_current_name(chooser, name.get());
    } else if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  auto request = std::make_unique<DialogRequest>(std::move(reply), multiple);
  g_signal_connect(dialog.get(), "response", G_CALLBACK(file_dialog_answered), request.release());
  // From here the response handler owns the dialog's reference.
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.release());
  gtk_native_dialog_show(native);
}

json size_of(int width, int height) { return {{"width", width}, {"height", height}}; }

bool has_state(GtkShell& shell, GdkWindowState state) {
  GdkWindow* window = shell.window() ? gtk_widget_get_window(GTK_WIDGET(shell.window())) : nullptr;
  return window && (gdk_window_get_state(window) & state);
}

// Without a window (it is being closed) the window functions answer this.
constexpr const char* kNoWindow = "The window is closed.";
constexpr const char* kNoUpdater = "This build of Dayweaver has no updater.";

}  // namespace

// The grantable surface. Keep it to what the page needs: each entry is reachable by any page
// content in a window the configuration grants it to.
// Every entry takes the reply by value: most keep it for an answer that comes later.
// NOLINTBEGIN(performance-unnecessary-value-param)
const FunctionEntry kFunctions[] = {
    {"app_name", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().product_name)); }},
    {"app_version", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().version)); }},
    {"app_identifier", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().identifier)); }},
    {"app_shell_version",
     [](GtkShell&, const json&, Reply r) {
       r(json_text(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
                   std::to_string(webkit_get_micro_version())));
     }},
    {"event_emit",
     [](GtkShell& s, const json& args, Reply r) {
       s.deliver(text_arg(args, "event"), json_text(args.value("payload", json())));
       r(json_text(nullptr));
     }},
    {"event_emit_to",
     [](GtkShell& s, const json& args, Reply r) {
       if (text_arg(args, "target") == "main")
         s.deliver(text_arg(args, "event"), json_text(args.value("payload", json())));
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
    {"window_is_maximized",
     [](GtkShell& s, const json&, Reply r) { r(json_text(has_state(s, GDK_WINDOW_STATE_MAXIMIZED))); }},
    {"window_is_fullscreen",
     [](GtkShell& s, const json&, Reply r) { r(json_text(has_state(s, GDK_WINDOW_STATE_FULLSCREEN))); }},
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
       g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
       r(json_text(dark ? "dark" : "light"));
     }},
    // The page's look, kept for the boot screen of the next start (see gtk_boot_screen.h).
    {"window_store_look",
     [](GtkShell& s, const json& args, Reply r) {
       Status stored = store_look(s.look_path(), args);
       if (!stored) return r(fail(stored.error()));
       r(json_text(nullptr));
     }},
    {"window_toggle_maximize",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.window()) return r(fail(kNoWindow));
       if (gtk_window_is_maximized(s.window())) {
         gtk_window_unmaximize(s.window());
       } else {
         gtk_window_maximize(s.window());
       }
       r(json_text(nullptr));
     }},
    {"dialog_open",
     [](GtkShell& s, const json& a, Reply r) {
       run_file_dialog(
           s, a, std::move(r),
           a.value("directory", false) ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
     }},
    {"dialog_save",
     [](GtkShell& s, const json& a, Reply r) { run_file_dialog(s, a, std::move(r), GTK_FILE_CHOOSER_ACTION_SAVE); }},
    {"process_restart",
     [](GtkShell& s, const json&, Reply r) {
       // Answers only when the new start failed.
       r(fail(relaunch(s.options().executable, s.options().args, s.updater() && s.updater()->installed())));
     }},
    {"updater_check",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.updater()) return r(fail(kNoUpdater));
       s.updater()->check([r](Result<json> offered) {
         if (!offered) return r(fail(offered.error()));
         r(json_text(*offered));
       });
     }},
    {"updater_download_and_install",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.updater()) return r(fail(kNoUpdater));
       s.updater()->download_and_install([r](Status installed) {
         if (!installed) return r(fail(installed.error()));
         r(json_text(nullptr));
       });
     }},
};
// NOLINTEND(performance-unnecessary-value-param)

std::span<const FunctionEntry> shell_functions() { return kFunctions; }

const FunctionEntry* find_function(std::string_view name) {
  for (const FunctionEntry& entry : kFunctions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace dayweaver::shell
