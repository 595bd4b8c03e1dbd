#include "app/commands.h"

#include <array>
#include <exception>
#include <future>

#include "app/handlers.h"

namespace dayweaver::app {
namespace {

using namespace handlers;

constexpr auto kCommands = std::to_array<Command>({
    {.name = "plan_list_tasks", .run = plan_list_tasks},
    {.name = "plan_create_task", .run = plan_create_task},
    {.name = "plan_update_task", .run = plan_update_task},
    {.name = "plan_delete_task", .run = plan_delete_task},
    {.name = "plan_toggle_timer", .run = plan_toggle_timer},
    {.name = "plan_add_comment", .run = plan_add_comment},
    {.name = "plan_attach_file", .run = plan_attach_file},
    {.name = "plan_detach_file", .run = plan_detach_file},
    {.name = "plan_list_notes", .run = plan_list_notes},
    {.name = "plan_add_note", .run = plan_add_note},
    {.name = "plan_finish_note", .run = plan_finish_note},
    {.name = "plan_note_to_task", .run = plan_note_to_task},
    {.name = "plan_activity", .run = plan_activity},
    {.name = "plan_list_routines", .run = plan_list_routines},
    {.name = "plan_save_routine", .run = plan_save_routine},
    {.name = "plan_delete_routine", .run = plan_delete_routine},
    {.name = "plan_report", .run = plan_report},
    {.name = "save_text_file", .run = save_text_file},
    {.name = "ai_plan_assistant", .start = ai_plan_assistant},
    {.name = "dayweaver_status", .run = dayweaver_status},
    {.name = "dayweaver_import", .run = dayweaver_import},
    {.name = "open_file", .run = open_file},
    {.name = "reveal_file", .run = reveal_file},
    {.name = "mcp_command", .run = mcp_command},
    {.name = "updates_enabled", .run = updates_enabled},
});

}  // namespace

std::span<const Command> commands() { return kCommands; }

void dispatch(AppState& state, std::string_view name, const json& args, const Reply& reply) {
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    try {
      if (command.start) {
        command.start(state, Args(command.name, args), reply);
      } else {
        reply(command.run(state, Args(command.name, args)));
      }
    } catch (const std::exception& error) {
      reply(fail("Command " + std::string(name) + " failed unexpectedly: " + error.what()));
    } catch (...) {
      reply(fail("Command " + std::string(name) + " failed unexpectedly."));
    }
    return;
  }
  reply(fail("command " + std::string(name) + " not found"));
}

CommandResult dispatch(AppState& state, std::string_view name, const json& args) {
  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto future = answer->get_future();
  dispatch(state, name, args, [answer](CommandResult result) { answer->set_value(std::move(result)); });
  return future.get();
}

}  // namespace dayweaver::app
