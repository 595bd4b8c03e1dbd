#pragma once
// The first thing the desktop start shows: the application registered and its window on screen
// with the boot screen, drawn by GTK before WebKit's libraries are loaded. This file and
// gtk_boot.cpp make up the boot module (libdayweaver_boot.so, with gtk_boot_screen.cpp and
// config.cpp), which links GTK only; the shell module takes a `GtkBoot` over. Internal to the
// shell's modules.
//
// Threads: main thread only, except the loading of the shell module, on a thread of its own.

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/gobject.h"
#include "shell/gtk_boot_screen.h"
#include "shell/shell.h"

namespace dayweaver::shell {

struct GtkBoot final : Boot {
  GtkBoot() = default;
  GtkBoot(const GtkBoot&) = delete;
  GtkBoot& operator=(const GtkBoot&) = delete;
  ~GtkBoot() override;

  // Registered: the primary instance, or one that hands its launch over to it.
  GObjectPtr<GtkApplication> app;
  // The window and its content, owned by GTK: nullptr when this launch hands over, when the
  // configuration names no window, or once the window was closed. The overlay holds the boot
  // screen; the web view goes under it.
  GtkWindow* window = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* screen = nullptr;
  // The look the boot screen was drawn in.
  LookColours colours{};
};

// Whether the process arguments ask for a window driven by an automation client (WebDriver).
inline bool automation_requested(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--automation") != args.end();
}

// Registers the application, shows the first configured window with the boot screen and loads
// the shell module (the first of `shell_module` that loads) on another thread; `icons` as in
// BootFunction. Returns once the window has been drawn (or a second has passed) and the module is
// loaded or has failed to. An application that cannot register is returned without a window: its
// run reports why.
std::unique_ptr<GtkBoot> show_boot(const Config& config, bool automation,
                                   const std::vector<std::filesystem::path>& shell_module,
                                   const std::filesystem::path& icons);

}  // namespace dayweaver::shell
