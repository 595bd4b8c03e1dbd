#include "app/commands.h"

#include <array>
#include <exception>

#include "app/handlers.h"

namespace dayweaver::app {
namespace {

using namespace handlers;

constexpr auto kCommands = std::to_array<Command>({
    {"plan_list_tasks", plan_list_tasks},
    {"plan_create_task", plan_create_task},
    {"plan_update_task", plan_update_task},
    {"plan_delete_task", plan_delete_task},
    {"plan_toggle_timer", plan_toggle_timer},
    {"plan_add_comment", plan_add_comment},
    {"plan_attach_file", plan_attach_file},
    {"plan_detach_file", plan_detach_file},
    {"plan_list_notes", plan_list_notes},
    {"plan_add_note", plan_add_note},
    {"plan_finish_note", plan_finish_note},
    {"plan_note_to_task", plan_note_to_task},
    {"plan_activity", plan_activity},
});

}  // namespace

std::span<const Command> commands() { return kCommands; }

CommandResult dispatch(AppState& state, std::string_view name, const json& args) {
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    try {
      return command.run(state, Args(command.name, args));
    } catch (const std::exception& error) {
      return fail("Command " + std::string(name) + " failed unexpectedly: " + error.what());
    } catch (...) {
      return fail("Command " + std::string(name) + " failed unexpectedly.");
    }
  }
  return fail("command " + std::string(name) + " not found");
}

}  // namespace dayweaver::app
