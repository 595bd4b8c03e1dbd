// Commands over tasks, timers, comments, attached files, quick notes and the activity log.
#include "app/handlers.h"
#include "plan/plan.h"
#include "support/clock.h"

namespace dayweaver::app::handlers {
namespace {

// For plan functions that report just success or failure: success becomes JSON null, and the error
// text is passed on unchanged.
CommandResult nothing(Status status) {
  if (!status) return fail(std::move(status).error());
  return ordered_json(nullptr);
}

}  // namespace

CommandResult plan_list_tasks(AppState& state, const Args&) {
  return answer(state.with_db([](sql::Connection& db) {
    // The cutoff is worked out afresh for each call, so the window of done tasks moves with the
    // clock.
    return plan::list_tasks(db, now_ts() - plan::kDoneTasksWindow, plan::Details::files_and_comments);
  }));
}

CommandResult plan_create_task(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto title, args.string("title"));
  DW_ASSIGN_OR_RETURN(auto bucket, args.optional_string("bucket"));
  DW_ASSIGN_OR_RETURN(auto project, args.optional_string("project"));
  DW_ASSIGN_OR_RETURN(auto raw, args.optional_value("patch"));
  std::optional<plan::TaskPatch> patch;
  if (raw) {
    // The patch is read before the database is entered, so a malformed one is reported as a bad
    // "patch" argument and no task is created.
    auto read = plan::task_patch_from_json(*raw);
    if (!read) return fail(args.invalid("patch", read.error()));
    patch = std::move(*read);
  }
  // Made with its fields in one change: a refused field leaves no task behind.
  return answer(state.change([&](sql::Connection& db) -> Result<plan::Task> {
    // The lambdas take the string by reference, so the views point into bucket and project, which
    // outlive this call. Taking it by value would leave the views pointing at a destroyed copy.
    DW_ASSIGN_OR_RETURN(
        auto task,
        plan::create_task(db, title, bucket.transform([](const std::string& s) { return std::string_view(s); }),
                          project.transform([](const std::string& s) { return std::string_view(s); })));
    // Without a patch the answer is the task as created; with one it is the task as
    // plan::update_task returns it. Both writes must stay inside this one state.change() for a
    // refused patch to undo the creation.
    if (!patch) return task;
    return plan::update_task(db, task.id, *patch);
  }));
}

CommandResult plan_update_task(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  // Unlike in plan_create_task, the patch is required here: without it there is nothing to change.
  DW_ASSIGN_OR_RETURN(auto raw, args.value("patch"));
  auto patch = plan::task_patch_from_json(raw);
  if (!patch) return fail(args.invalid("patch", patch.error()));
  return answer(state.change([&](sql::Connection& db) { return plan::update_task(db, id, *patch); }));
}

CommandResult plan_delete_task(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  // No task is left to show after a deletion, so success answers null, while the other writes here
  // answer with what the plan function returns.
  return nothing(state.change([&](sql::Connection& db) { return plan::delete_task(db, id); }));
}

// The request carries no wanted state, just the id; the outcome is decided by plan::toggle_timer()
// inside the change.
CommandResult plan_toggle_timer(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  return answer(state.change([&](sql::Connection& db) { return plan::toggle_timer(db, id); }));
}

CommandResult plan_add_comment(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto body, args.string("body"));
  // The text is handed on as received; any rule about blank or long comments belongs to
  // plan::add_comment(), whose error becomes the command's.
  return answer(state.change([&](sql::Connection& db) { return plan::add_comment(db, id, body); }));
}

// Neither this command nor plan_detach_file is in kBatchable, so an assistant's batch cannot
// attach or detach files.
CommandResult plan_attach_file(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto path, args.string("path"));
  return answer(state.change([&](sql::Connection& db) { return plan::attach_file(db, id, path); }));
}

CommandResult plan_detach_file(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto file_id, args.integer("fileId"));
  // Both ids are integers, so the compiler would not notice a swap: the task's id goes first, then
  // the file's.
  return answer(state.change([&](sql::Connection& db) { return plan::detach_file(db, id, file_id); }));
}

CommandResult plan_list_notes(AppState& state, const Args&) {
  return answer(state.with_db([](sql::Connection& db) { return plan::list_notes(db); }));
}

CommandResult plan_add_note(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto body, args.string("body"));
  return answer(state.change([&](sql::Connection& db) { return plan::add_note(db, body); }));
}

CommandResult plan_finish_note(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  return answer(state.change([&](sql::Connection& db) { return plan::finish_note(db, id); }));
}

// The conversion is a single plan call within one change, so there is no separate step here that
// could fail after the note was touched.
CommandResult plan_note_to_task(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  return answer(state.change([&](sql::Connection& db) { return plan::note_to_task(db, id); }));
}

CommandResult plan_activity(AppState& state, const Args& args) {
  // A missing limit is passed on as an empty optional, which leaves the default to
  // plan::list_activity().
  DW_ASSIGN_OR_RETURN(auto limit, args.optional_integer("limit"));
  return answer(state.with_db([&](sql::Connection& db) { return plan::list_activity(db, limit); }));
}

}  // namespace dayweaver::app::handlers
