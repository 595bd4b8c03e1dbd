#pragma once
// The file dialogs of the GTK backend: the system's file chooser (a portal where there is one).
// Internal to the shell module.
//
// Threads: main thread only.

#include <gtk/gtk.h>

#include "shell/core.h"

namespace dayweaver::shell {

// Shows `request` as a modal dialog over `parent` (none: not modal to a window) and hands the
// chosen paths to `done` once the user has answered.
void show_file_dialog(GtkWindow* parent, const FileRequest& request, FilesChosen done);

}  // namespace dayweaver::shell
