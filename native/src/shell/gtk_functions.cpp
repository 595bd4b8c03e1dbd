/*
 * Holds the table of native functions a page can call by name, and the file dialogs behind two of
 * them. find_function resolves a name to its entry, whose handler gets the shell, the JSON
 * arguments and a Reply. Some handlers answer before they return; the dialog and updater ones pass
 * the Reply on to a callback that answers later. Results go back as JSON text, with null for
 * success that has nothing to tell.
 */
#include "shell/gtk_functions.h"

#include <gtk/gtk.h>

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

// A missing key, a value of another type and `args` that is not an object all give "", so callers
// treat them alike as not given.
std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Adds one chooser filter per object in "filters": {"name": "Text", "extensions": ["txt", "md"]}
// becomes "Text" with the patterns "*.txt" and "*.md". Extensions are therefore given without the
// dot. Entries of the wrong type are skipped rather than failing the whole dialog.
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

// What the response handler needs from run_file_dialog, which has returned by then. `multiple` is
// kept because it decides the shape of the answer as well as what the user can select.
struct DialogRequest {
  DialogRequest(Reply answer, bool many) : reply(std::move(answer)), multiple(many) {}
  Reply reply;
  bool multiple;
};

// The dialog's answer; the dialog (its last reference) and the request end here. A fault before
// the Reply answers rejects the page's promise when the request goes.
void file_dialog_answered(GtkNativeDialog* native, gint response, gpointer data) {
  // Takes back the two pointers given up in run_file_dialog, so both are freed however the handler
  // ends. It must run only once per dialog.
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  GObjectPtr<GtkNativeDialog> dialog(native);
  contained([&] {
    // Stays null when the user cancels, so the page sees a cancelled dialog as a null result and
    // not as an error.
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

// Sets up and shows the chooser for opening files, picking folders or saving, then returns at
// once; the Reply is answered from file_dialog_answered.
void run_file_dialog(GtkShell& shell, const json& args, Reply reply, GtkFileChooserAction action) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::string title = text_arg(args, "title");
  if (title.empty()) title = save ? "Save File" : "Open File";
  GObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new(title.c_str(), shell.window(), action, save ? "_Save" : "_Open", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  // A save names a single file, so "multiple" is ignored there and the answer is one path or null.
  const bool multiple = !save && args.value("multiple", false);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  if (std::string start = text_arg(args, "defaultPath"); !start.empty()) {
    // For a save, "/home/u/plan.txt" is split into the folder "/home/u" and the suggested name
    // "plan.txt", since the file may not exist yet. A name without a folder gives ".", which is
    // skipped so that the chooser's own starting folder stands. An existing directory goes to the
    // next branch, with no name suggested.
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
  // The request is given up to the handler here, before the dialog is shown, so a response always
  // finds it.
  g_signal_connect(dialog.get(), "response", G_CALLBACK(file_dialog_answered), request.release());
  // From here the response handler owns the dialog's reference.
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.release());
  gtk_native_dialog_show(native);
}

constexpr const char* kNoUpdater = "This build of Dayweaver has no updater.";

}  // namespace

// The grantable surface: what the page calls, and nothing more. Each entry is reachable by any
// page content in a window the configuration grants it to.
// Every entry takes the reply by value: most keep it for an answer that comes later.
// NOLINTBEGIN(performance-unnecessary-value-param)
const FunctionEntry kFunctions[] = {
    {"app_version", [](GtkShell& s, const json&, Reply r) { r(json_text(s.config().version)); }},
    // The page's look, kept for the boot screen of the next start (see gtk_boot_screen.h).
    {"window_store_look",
     [](GtkShell& s, const json& args, Reply r) {
       // store_look checks the theme and mode itself, so the arguments go in as they came and its
       // error text goes back to the page.
       Status stored = store_look(s.look_path(), args);
       if (!stored) return r(fail(stored.error()));
       r(json_text(nullptr));
     }},
    {"dialog_open",
     [](GtkShell& s, const json& a, Reply r) {
       // "directory" switches the chooser from files to folders; "multiple" applies to both.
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
       // The updater pointer can be null, so this test must come before any use of it.
       if (!s.updater()) return r(fail(kNoUpdater));
       // The callback keeps its own copy of the Reply, because the handler's parameter is gone
       // once the handler returns.
       s.updater()->check([r](Result<json> offered) {
         if (!offered) return r(fail(offered.error()));
         r(json_text(*offered));
       });
     }},
    {"updater_download_and_install",
     [](GtkShell& s, const json&, Reply r) {
       if (!s.updater()) return r(fail(kNoUpdater));
       // Success is answered with null; a failure rejects with the updater's own message.
       s.updater()->download_and_install([r](Status installed) {
         if (!installed) return r(fail(installed.error()));
         r(json_text(nullptr));
       });
     }},
};
// NOLINTEND(performance-unnecessary-value-param)

std::span<const FunctionEntry> shell_functions() { return kFunctions; }

// Compares whole names, case included. The entry returned lives in the static table, so the
// pointer stays valid and the caller must not free it.
const FunctionEntry* find_function(std::string_view name) {
  for (const FunctionEntry& entry : kFunctions) {
    if (entry.name == name) return &entry;
  }
  // An unknown name gives nullptr, which the caller has to test before using the entry.
  return nullptr;
}

}  // namespace dayweaver::shell
