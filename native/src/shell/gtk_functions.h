#pragma once
// The shell functions: what the page may call besides the app's own commands (dialogs, the
// window's state, restarting, notifications, the updater). The table in gtk_functions.cpp is the
// whole grantable surface: a function is callable only when the configuration grants it to the
// window, and a granted name that is not in the table does nothing. Internal to the shell module.
//
// Threads: every function runs on the main thread and answers through its Reply, now or later.

#include <span>
#include <string_view>

#include "shell/shell.h"

namespace dayweaver::shell {

class GtkShell;

using ShellFunction = void (*)(GtkShell& shell, const json& args, Reply reply);

struct FunctionEntry {
  std::string_view name;
  ShellFunction run;
};

// Every shell function, in the order of the table.
std::span<const FunctionEntry> shell_functions();

// The function called `name` (exact match), or nullptr.
const FunctionEntry* find_function(std::string_view name);

}  // namespace dayweaver::shell
