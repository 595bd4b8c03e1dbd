/*
 * Looks up a command by name in a constant table and runs it, turning each outcome, exceptions
 * included, into one kind of answer. The row decides the path: `writes` puts a damage check in
 * front of the handler, `run` answers on the calling thread through `noting_damage`, and `start`
 * is handed the reply to use later. Damage met by one command is recorded through AppState's
 * database, which is how later writes come to be refused. The blocking `dispatch` wraps the other
 * one with a promise.
 */
#include "app/commands.h"

#include <array>
#include <exception>
#include <future>

#include "app/handlers.h"
#include "plan/damage.h"

namespace dayweaver::app {
namespace {

using namespace handlers;

// `writes` is true unless a row says otherwise, so a new row that leaves it out is refused on a
// damaged plan, even if it only reads. Names must be unique: `find_command` stops at the first
// match.
constexpr auto kCommands = std::to_array<Command>({
    {.name = "plan_list_tasks", .run = plan_list_tasks, .writes = false},
    {.name = "plan_create_task", .run = plan_create_task},
    {.name = "plan_update_task", .run = plan_update_task},
    {.name = "plan_delete_task", .run = plan_delete_task},
    {.name = "plan_toggle_timer", .run = plan_toggle_timer},
    {.name = "plan_add_comment", .run = plan_add_comment},
    {.name = "plan_attach_file", .run = plan_attach_file},
    {.name = "plan_detach_file", .run = plan_detach_file},
    {.name = "plan_list_notes", .run = plan_list_notes, .writes = false},
    {.name = "plan_add_note", .run = plan_add_note},
    {.name = "plan_finish_note", .run = plan_finish_note},
    {.name = "plan_note_to_task", .run = plan_note_to_task},
    {.name = "plan_activity", .run = plan_activity, .writes = false},
    {.name = "plan_time_entries", .run = plan_time_entries, .writes = false},
    {.name = "plan_add_time", .run = plan_add_time},
    {.name = "plan_change_time", .run = plan_change_time},
    {.name = "plan_split_time", .run = plan_split_time},
    {.name = "plan_move_time", .run = plan_move_time},
    {.name = "plan_remove_time", .run = plan_remove_time},
    {.name = "plan_history", .run = plan_history, .writes = false},
    {.name = "plan_history_changes", .run = plan_history_changes, .writes = false},
    {.name = "plan_undo", .run = plan_undo},
    {.name = "plan_redo", .run = plan_redo},
    {.name = "plan_batch", .run = plan_batch},
    {.name = "plan_list_routines", .run = plan_list_routines, .writes = false},
    {.name = "plan_save_routine", .run = plan_save_routine},
    {.name = "plan_delete_routine", .run = plan_delete_routine},
    {.name = "sync_status", .run = sync_status, .writes = false},
    {.name = "sync_start", .run = sync_start},
    {.name = "sync_stop", .run = sync_stop},
    {.name = "sync_rename", .run = sync_rename},
    {.name = "plan_report", .run = plan_report, .writes = false},
    {.name = "plan_report_csv", .run = plan_report_csv, .writes = false},
    {.name = "plan_tracked_time", .run = plan_tracked_time, .writes = false},
    {.name = "save_text_file", .run = save_text_file, .writes = false},
    {.name = "ai_plan_assistant", .start = ai_plan_assistant, .writes = false},
    {.name = "dayweaver_status", .run = dayweaver_status, .writes = false},
    {.name = "dayweaver_import", .run = dayweaver_import},
    {.name = "open_file", .run = open_file, .writes = false},
    {.name = "reveal_file", .run = reveal_file, .writes = false},
    {.name = "mcp_command", .run = mcp_command, .writes = false},
    {.name = "updates_enabled", .run = updates_enabled, .writes = false},
});

Status refuse_if_damaged(AppState& state) {
  return state.with_db([](sql::Connection& db) { return plan::refuse_if_damaged(db); });
}

// A failure SQLite reports as damage marks the plan so, for every mode; a write that met it
// is answered as every later write will be.
CommandResult noting_damage(AppState& state, const Command& command, CommandResult result) {
  // Successes and errors that are not damage pass through unchanged.
  if (result || !plan::is_damage_error(result.error())) return result;
  (void)state.with_db([&](sql::Connection& db) -> Status {
    // The mark has to be made before the check below, which looks for it. The outcome of marking
    // is dropped, so the command's own error is still there to answer with.
    plan::note_failure(db, result.error());
    return {};
  });
  // For a write, DW_TRY returns the refusal in place of SQLite's error; a read keeps the error it
  // met.
  if (command.writes) DW_TRY(refuse_if_damaged(state));
  return result;
}

}  // namespace

// The table has static storage, so this span and the pointers from `find_command` stay valid for
// the whole run.
std::span<const Command> commands() { return kCommands; }

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void dispatch(AppState& state, std::string_view name, const json& args, const Reply& reply) {
  const Command* command = find_command(name);
  if (!command) return reply(fail("command " + std::string(name) + " not found"));
  try {
    if (command->writes) {
      // Refusing comes before the handler is called, so a refused write has changed nothing.
      if (auto refused = refuse_if_damaged(state); !refused) return reply(fail(std::move(refused).error()));
    }
    if (command->start) {
      // Args is a temporary that ends with this statement, while the handler gets its own copy of
      // `reply` to keep. The answer does not come back through here, so `noting_damage` is applied
      // to `run` commands only.
      command->start(state, Args(command->name, args), reply);
    } else {
      reply(noting_damage(state, *command, command->run(state, Args(command->name, args))));
    }
  } catch (const std::exception& error) {
    reply(fail("Command " + std::string(name) + " failed unexpectedly: " + error.what()));
  } catch (...) {
    reply(fail("Command " + std::string(name) + " failed unexpectedly."));
  }
}

CommandResult dispatch(AppState& state, std::string_view name, const json& args) {
  // The promise is shared because std::function needs a callable it can copy, and a promise can
  // only be moved.
  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto future = answer->get_future();
  dispatch(state, name, args, [answer](CommandResult result) { answer->set_value(std::move(result)); });
  // An ordinary command has answered by now, so this returns at once. For a `start` command it
  // blocks until the reply is called, so the calling thread must not be one that answer depends
  // on.
  return future.get();
}

}  // namespace dayweaver::app
