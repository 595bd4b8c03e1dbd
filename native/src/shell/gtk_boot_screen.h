#pragma once
// The window's boot screen, drawn by GTK while WebKit's processes start: the page's own boot
// screen (a centred spinner labelled "Opening Dayweaver") on the page's background, in the look
// the user chose. The page keeps that look in its local storage, which the shell cannot read
// before the web process is up, so the page also hands it to the shell (`window_store_look`) and
// the shell keeps a copy in a small file beside the web view's data. Internal to the shell module.
//
// Threads: main thread only.

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "shell/shell.h"

namespace dayweaver::shell {

// The user's look as the page names it: an accent theme and "light", "dark" or "system".
struct Look {
  std::string theme = "lagoon";
  std::string mode = "system";
};

// The colours of a look, as the page's style sheet computes them.
struct LookColours {
  const char* background;
  const char* text;
  const char* accent;
  bool dark;
};

// The file holding the copy of the look: <user data>/<identifier>/look.json.
std::filesystem::path look_file(const std::string& identifier);

// The stored look; the defaults when there is none or it is not one the page can choose.
Look read_look(const std::filesystem::path& file);

// Stores {"theme", "mode"} from the page; fails on a theme or mode the page cannot choose, or
// when the file cannot be written. Writes nothing when the stored look is the same.
Status store_look(const std::filesystem::path& file, const json& args);

// The colours the page would draw `look` in. The system mode follows GTK's dark preference, as
// the web view's `prefers-color-scheme` does.
LookColours colours_of(const Look& look);

// The boot screen as a widget (floating reference, shown), and the style that paints `window`
// and the screen in `colours`.
GtkWidget* make_boot_screen(GtkWindow* window, const LookColours& colours);

}  // namespace dayweaver::shell
