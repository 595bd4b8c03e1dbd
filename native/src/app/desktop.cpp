// Desktop startup. The shell's modules are loaded here, at run time, so that the MCP mode never
// maps GTK and WebKit. The boot module shows the window at once while the shell module loads;
// the shell then starts WebKit, and the setup step prepares the data folder and the database
// while WebKit's processes start, and always before the first command is handled. A plan that
// cannot be opened or read leaves the window up with the way back. Once the page is up the
// plan's quick check runs; commands that write wait for it, and the routine runner starts
// after it.
//
// Threads: everything here runs on the main thread except the loading of the shell module (on
// the boot module's thread, while the window is drawn), the two runner callbacks, which only hand
// a notification or an event to the shell (both safe from any thread), the plan's check, which
// runs on a worker of its own once the page is up and then makes the writes held meanwhile, and
// the snapshot before an update, on the updater's thread. Every worker started here (the check,
// the runner, the commands' background work) is stopped and joined before the shell goes away.
#include "app/desktop.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/plan_check.h"
#include "app/shell_config.h"
#include "plan/damage.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "shell/shell.h"
#include "shell/update_switch.h"
#include "support/clock.h"
#include "support/os_error.h"
#include "support/paths.h"
#include "support/startup_trace.h"
#include "support/worker.h"
#include "sync/sync.h"

namespace dayweaver::app {
namespace {

namespace fs = std::filesystem;

constexpr int kShellUnavailable = 101;

// Where a module may be: beside the executable in the build folder, in lib/dayweaver once
// installed.
std::vector<fs::path> module_paths(const fs::path& executable, const char* module_name) {
  const fs::path folder = executable.parent_path();
  return {folder / module_name, folder / DAYWEAVER_SHELL_MODULE_DIR / module_name};
}

Result<shell::BootFunction> load_boot(const fs::path& executable) {
  std::string errors;
  for (const fs::path& candidate : module_paths(executable, shell::kBootModuleName)) {
    // RTLD_LOCAL keeps the toolkit's symbols out of the executable's namespace.
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      void* version = dlsym(module, shell::kVersionSymbol);
      const std::string_view its = version ? reinterpret_cast<shell::VersionFunction>(version)() : "";
      if (its != DAYWEAVER_VERSION) return fail(shell::refused_module(candidate, its, DAYWEAVER_VERSION));
      if (void* show = dlsym(module, shell::kBootSymbol)) return reinterpret_cast<shell::BootFunction>(show);
      return fail(candidate.string() + " is not the Dayweaver shell");
    }
    const char* error = dlerror();
    if (!errors.empty()) errors += "; ";
    errors += error ? error : candidate.string();
  }
  return fail(errors);
}

// Finishes or clears an update that a stop cut short, before any module is loaded (see
// shell/update_switch.h). When that replaced files, this process may be the old executable: the
// new one is started in its place.
void settle_update(const fs::path& executable, std::span<const char* const> args) {
  std::vector<fs::path> module_folders;
  for (const fs::path& module : module_paths(executable, shell::kModuleName)) {
    std::error_code error;
    if (fs::is_directory(module.parent_path(), error)) module_folders.push_back(module.parent_path());
  }
  auto settled = shell::settle_interrupted_update(executable.parent_path(), module_folders);
  if (!settled) {
    std::fprintf(stderr, "dayweaver: an interrupted update could not be finished: %s\n", settled.error().c_str());
    return;
  }
  if (!*settled) return;
  std::vector<char*> argv;
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  execv(executable.c_str(), argv.data());
  std::fprintf(stderr, "dayweaver: the updated program could not be started: %s\n", os_error(errno).c_str());
}

// The JSON text of a command's answer. Text read from the disk may not be valid UTF-8; it is
// replaced rather than failing the whole answer.
shell::Answer to_answer(CommandResult result) {
  if (!result) return fail(std::move(result).error());
  return result->dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// A command that changes the plan, held until the plan's check at start has finished.
struct HeldWrite {
  std::string command;
  json args;
  shell::Reply reply;
};

struct Desktop {
  fs::path db_path;
  std::unique_ptr<AppState> state;
  std::unique_ptr<routines::Runner> runner;
  Worker checker;
  // Why the plan could not be opened or read at start; the window stays and says so.
  std::optional<std::string> start_problem;
  // The plan's file cannot be written (read-only, or locked against changes).
  bool read_only = false;

  // Writes wait for the quick check, so that none lands in a plan found damaged; reads go on.
  std::mutex held_mutex;
  bool checked = false;
  std::vector<HeldWrite> held;

  Status setup(shell::Shell& shell, const json& config) {
    auto path = plan::default_database_path();
    if (!path) return fail("Could not resolve app data directory: " + path.error());
    std::error_code error;
    fs::create_directories(path->parent_path(), error);
    if (error) return fail(error.message());
    db_path = std::move(*path);
    if (auto db = plan::open_plan(db_path, {routines::initialize, sync::initialize})) {
      // Copies a stop cut short are no snapshots; they go before any is taken.
      plan::clear_partial_snapshots(*db);
      read_only = sqlite3_db_readonly(db->handle(), "main") == 1;
      state = std::make_unique<AppState>(std::move(*db));
      if (read_only) (void)state->stop_writing();
    } else {
      // A plan cut short, overwritten or replaced by a folder: told as damage found later is,
      // with the way back, once the page is up.
      start_problem = db.error();
      if (plan::is_damage_error(db.error())) plan::mark_damaged(db_path, db.error());
    }
    if (auto plugins = config.find("plugins"); plugins != config.end() && plugins->contains("updater")) {
      DW_TRY(shell.register_updater((*plugins)["updater"]));
    }
    return {};
  }

  // The quick check reads the whole file: it runs once the page is up, on a thread of its own.
  // A sound plan gets the day's snapshot and the routine runner (whose passes write), and the
  // writes held meanwhile are made; on damage they are refused.
  void check_in_background(shell::Shell& shell) {
    if (start_problem) {
      const DamageNotice notice = damage_notice(db_path, *start_problem, plan::newest_good_snapshot(db_path), now_ts());
      return shell.alert(notice.title, notice.body);
    }
    if (!state || checker.started()) return;
    if (read_only) {
      shell.alert("Dayweaver can't save changes to your plan",
                  "Dayweaver can't save changes to your plan: " + db_path.string() +
                      " can't be written to (it is read-only, or locked against changes). Your plan is shown as "
                      "it is, and changes you make will not be kept. Make the file writable (chmod u+w, or chattr -i "
                      "for a locked file), then start Dayweaver again.");
    }
    if (auto started = Worker::start([this, &shell](const std::stop_token&) {
          bool sound = true;
          check_plan(
              db_path, now_ts(),
              [this, &sound] {
                sound = false;
                (void)state->stop_writing();
              },
              [&shell](const DamageNotice& notice) { shell.alert(notice.title, notice.body); });
          if (sound && !read_only) {
            upkeep(shell);
            start_runner(shell);
          }
          release_writes();
        })) {
      checker = std::move(*started);
      return;
    }
    // No thread for the check now: the next start checks.
    start_runner(shell);
    release_writes();
  }

  // Mends timers left running on done tasks and moves the buckets on to this week, once the plan
  // is known to be sound; the page, which may have read the list already, reads it again. A
  // failure keeps nothing from working: the runner moves the buckets on its next pass.
  void upkeep(shell::Shell& shell) {
    (void)state->with_db([](sql::Connection& db) { return plan::upkeep_at_start(db, now_ts()); });
    shell.emit("plan-updated", "null");
  }

  void start_runner(shell::Shell& shell) {
    // Without a thread for reminders and change events, the commands work without them.
    if (auto started = routines::start(
            db_path.string(),
            [&shell](const plan::Task& task) {
              shell.notify(task.title, task.project.empty() ? "Reminder" : task.project);
            },
            [&shell] { shell.emit("plan-updated", "null"); }, routines::RunnerOptions{.look = [](sql::Connection& db) {
              auto merged = sync::look(db, sync::now_ms());
              return merged && *merged;
            }})) {
      runner = std::move(*started);
    }
  }

  // Makes the writes held during the check, in the order they came, on this thread; a write
  // that comes meanwhile queues behind them.
  void release_writes() {
    for (;;) {
      std::vector<HeldWrite> batch;
      {
        std::lock_guard lock(held_mutex);
        if (held.empty()) {
          checked = true;
          return;
        }
        batch.swap(held);
      }
      for (HeldWrite& write : batch) run_command(write.command, write.args, std::move(write.reply));
    }
  }

  void run_command(std::string_view command, const json& args, shell::Reply reply) {
    dispatch(*state, command, args,
             [reply = std::move(reply)](CommandResult result) { reply(to_answer(std::move(result))); });
  }

  // Ends the work that calls into the shell, before it goes away.
  void stop_work() {
    checker.join();
    runner.reset();
    if (state) state->background().stop();
  }

  void invoke(std::string_view command, const json& args, shell::Reply reply) {
    // The shell runs setup before it handles the first command, so none can arrive earlier.
    if (!state) {
      return reply(start_problem ? fail(plan::damage_refusal(db_path, *start_problem, now_ts()))
                                 : fail("Dayweaver is still starting."));
    }
    if (const Command* found = find_command(command); found && found->writes) {
      std::lock_guard lock(held_mutex);
      if (!checked) {
        held.push_back({std::string(command), args, std::move(reply)});
        return;
      }
    }
    run_command(command, args, std::move(reply));
  }
};

}  // namespace

bool updates_enabled(std::string_view config) {
  json parsed = json::parse(config, nullptr, false);
  if (!parsed.is_object()) return false;
  auto plugins = parsed.find("plugins");
  return plugins != parsed.end() && plugins->is_object() && plugins->contains("updater");
}

int run(std::span<const char* const> args) {
  startup_trace::mark("main");
  // A write past the file-size limit fails with an error the user is shown, as a full disk
  // does, instead of ending the app.
  std::signal(SIGXFSZ, SIG_IGN);
  const json config = json::parse(shell_config(), nullptr, false);
  auto executable = executable_path();
  if (executable) settle_update(*executable, args);
  auto show_boot = executable ? load_boot(*executable) : fail(executable.error());
  startup_trace::mark("module-loaded");
  if (config.is_discarded() || !show_boot) {
    std::fprintf(stderr, "dayweaver: the desktop shell could not be built: %s\n",
                 config.is_discarded() ? "its configuration is not valid JSON" : show_boot.error().c_str());
    return kShellUnavailable;
  }

  shell::Options options;
  options.config = std::string(shell_config());
  for (const char* arg : args) options.args.emplace_back(arg ? arg : "");
  options.executable = *executable;
  // The boot module puts the window on screen with GTK alone while WebKit's libraries, which
  // take several times as long to load, come in with the shell module on another thread.
  // A build folder keeps the icon theme folder beside the executable; installed, the icons are in
  // the system's theme.
  options.boot.reset((*show_boot)(options.config, options.args, module_paths(*executable, shell::kModuleName),
                                  executable->parent_path() / "icons"));
  if (!options.boot || !options.boot->create) {
    std::fprintf(stderr, "dayweaver: the desktop shell could not be built: %s\n",
                 options.boot ? options.boot->create.error().c_str() : "its window could not be shown");
    return kShellUnavailable;
  }
  const shell::CreateFunction create = *options.boot->create;

  auto desktop = std::make_shared<Desktop>();
  options.setup = [desktop, &config](shell::Shell& shell) { return desktop->setup(shell, config); };
  options.invoke = [desktop](std::string_view command, const json& command_args, shell::Reply reply) {
    desktop->invoke(command, command_args, std::move(reply));
  };
  options.page_shown = [desktop](shell::Shell& shell) { desktop->check_in_background(shell); };
  options.before_update = [desktop](std::string_view version) -> Status {
    if (!desktop->state) return fail("Dayweaver is still starting.");
    return snapshot_before_update(*desktop->state, now_ts(), version);
  };
  std::unique_ptr<shell::Shell> window(create(std::move(options)));
  if (!window) {
    std::fputs("dayweaver: the desktop shell could not be built.\n", stderr);
    return kShellUnavailable;
  }
  const int status = window->run();
  // The check, the runner and the commands' work call into the shell: they end (and are joined)
  // before it goes away.
  desktop->stop_work();
  return status;
}

}  // namespace dayweaver::app
