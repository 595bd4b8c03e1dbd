#pragma once
// Handlers of the command table, grouped by the module they reach. Internal to app/.

#include "app/commands.h"
#include "plan/journal.h"
#include "plan/records.h"

namespace dayweaver::app::handlers {

// Answers a record (or list of records) as JSON, or passes the error through.
template <class T>
CommandResult answer(Result<T> result) {
  if (!result) return fail(std::move(result).error());
  return plan::to_json(*result);
}

// Tasks, timers, comments, files, quick notes, activity.
CommandResult plan_list_tasks(AppState&, const Args&);
CommandResult plan_create_task(AppState&, const Args&);
CommandResult plan_update_task(AppState&, const Args&);
CommandResult plan_delete_task(AppState&, const Args&);
CommandResult plan_toggle_timer(AppState&, const Args&);
CommandResult plan_add_comment(AppState&, const Args&);
CommandResult plan_attach_file(AppState&, const Args&);
CommandResult plan_detach_file(AppState&, const Args&);
CommandResult plan_list_notes(AppState&, const Args&);
CommandResult plan_add_note(AppState&, const Args&);
CommandResult plan_finish_note(AppState&, const Args&);
CommandResult plan_note_to_task(AppState&, const Args&);
CommandResult plan_activity(AppState&, const Args&);

// The time entries of a task.
CommandResult plan_time_entries(AppState&, const Args&);
CommandResult plan_add_time(AppState&, const Args&);
CommandResult plan_change_time(AppState&, const Args&);
CommandResult plan_split_time(AppState&, const Args&);
CommandResult plan_move_time(AppState&, const Args&);
CommandResult plan_remove_time(AppState&, const Args&);

// The change journal: history, undo and redo, the assistant's batch.
CommandResult plan_history(AppState&, const Args&);
CommandResult plan_history_changes(AppState&, const Args&);
CommandResult plan_undo(AppState&, const Args&);
CommandResult plan_redo(AppState&, const Args&);
CommandResult plan_batch(AppState&, const Args&);

// Routines.
CommandResult plan_list_routines(AppState&, const Args&);
CommandResult plan_save_routine(AppState&, const Args&);
CommandResult plan_delete_routine(AppState&, const Args&);

// Syncing with the user's other computers.
CommandResult sync_status(AppState&, const Args&);
CommandResult sync_start(AppState&, const Args&);
CommandResult sync_stop(AppState&, const Args&);
CommandResult sync_rename(AppState&, const Args&);

// The period report and the text export.
CommandResult plan_report(AppState&, const Args&);
CommandResult plan_report_csv(AppState&, const Args&);
CommandResult plan_tracked_time(AppState&, const Args&);
CommandResult save_text_file(AppState&, const Args&);

// The plan assistant: answers from a worker thread.
void ai_plan_assistant(AppState&, const Args&, Reply);

// The older organizer's workspace.
CommandResult dayweaver_status(AppState&, const Args&);
CommandResult dayweaver_import(AppState&, const Args&);

// The platform: attached files, the MCP command line, updates.
CommandResult open_file(AppState&, const Args&);
CommandResult reveal_file(AppState&, const Args&);
CommandResult mcp_command(AppState&, const Args&);
CommandResult updates_enabled(AppState&, const Args&);

}  // namespace dayweaver::app::handlers
