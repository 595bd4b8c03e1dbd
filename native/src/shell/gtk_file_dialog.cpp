/*
 * Turns a FileRequest into a native GTK file chooser and passes the outcome to a callback later.
 * show_file_dialog sets the dialog up, connects file_dialog_answered and returns without waiting
 * for the user. In between, no smart pointer holds the dialog or the callback: the response
 * handler takes both back and frees them.
 */
#include "shell/gtk_file_dialog.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/gobject.h"

namespace dayweaver::shell {
namespace {

void free_file_names(GSList* names) { g_slist_free_full(names, g_free); }

// The dialog's answer; the dialog (its last reference) and the callback end here. A fault before
// `done` is called leaves it uncalled, and the page's promise is rejected when its Reply goes.
void file_dialog_answered(GtkNativeDialog* native, gint response, gpointer data) {
  // Both raw pointers are wrapped before anything else, so they are freed on either outcome below.
  // The handler must therefore run only once per dialog.
  std::unique_ptr<FilesChosen> done(static_cast<FilesChosen*>(data));
  GObjectPtr<GtkNativeDialog> dialog(native);
  contained([&] {
    // Any response but accept gives nullopt, which stays distinct from an accepted list.
    if (response != GTK_RESPONSE_ACCEPT) return (*done)(std::nullopt);
    // GTK hands over the list and the strings in it, so the deleter frees both; the loop copies
    // each path first.
    Owned<GSList, free_file_names> files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native)));
    std::vector<std::string> paths;
    for (GSList* item = files.get(); item; item = item->next) paths.emplace_back(static_cast<char*>(item->data));
    (*done)(std::move(paths));
  });
}

GtkFileChooserAction action_of(FileRequest::Kind kind) {
  switch (kind) {
    case FileRequest::Kind::folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileRequest::Kind::save: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileRequest::Kind::open: break;
  }
  // Open lands here. With no default case in the switch, a compiler can warn when a Kind is added.
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const FileRequest& request, FilesChosen done) {
  const bool save = request.kind == FileRequest::Kind::save;
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      request.title.c_str(), parent, action_of(request.kind), save ? "_Save" : "_Open", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const FileRequest::Filter& wanted : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const std::string& extension : wanted.extensions) {
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (const std::string& start = request.start; !start.empty()) {
    // A save target need not exist yet, so its path is split: "/home/u/report.txt" opens "/home/u"
    // with "report.txt" as the suggested name. A bare "report.txt" has the folder ".", which is
    // skipped, so only the name is set.
    if (save && !g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      GText folder(g_path_get_dirname(start.c_str()));
      GText name(g_path_get_basename(start.c_str()));
      if (std::strcmp(folder.get(), ".") != 0) gtk_file_chooser_set_current_folder(chooser, folder.get());
      gtk_file_chooser_set_current_name(chooser, name.get());
    } else if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      // When opening, a path that is not a directory is taken as the file to preselect.
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  auto answer = std::make_unique<FilesChosen>(std::move(done));
  // Connected before the dialog is shown, so no response can go unheard. From here the callback
  // belongs to the handler, which deletes it.
  g_signal_connect(dialog.get(), "response", G_CALLBACK(file_dialog_answered), answer.release());
  // From here the response handler owns the dialog's reference.
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.release());
  gtk_native_dialog_show(native);
}

}  // namespace dayweaver::shell
