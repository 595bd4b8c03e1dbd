#pragma once
// The shell functions: what the page may call besides the app's own commands (dialogs, the
// window's state, restarting, the updater). Internal to the shell module.
//
// The table in gtk_functions.cpp, the grant in shell.json and the front end's typed
// `ShellFunctions` are one list: the table holds exactly the granted functions, which are exactly
// those the page calls (a test checks each both ways), and a function is callable only when the
// configuration grants it to the window.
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
