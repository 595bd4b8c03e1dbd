// Commands over the change journal: the history, undo and redo, and the assistant's batch.
#include <array>

#include "app/handlers.h"
#include "plan/journal.h"

namespace dayweaver::app::handlers {
namespace {

// The commands a batch may carry: the plan's writes, none that starts a batch, an import or an
// undo of its own.
constexpr std::array<std::string_view, 10> kBatchable = {
    "plan_create_task", "plan_update_task", "plan_delete_task",  "plan_toggle_timer", "plan_add_comment",
    "plan_add_note",    "plan_finish_note", "plan_note_to_task", "plan_save_routine", "plan_delete_routine",
};

// The allow list is checked before the command table, so a command that exists but is not listed,
// such as plan_batch or plan_undo, gets null just like an unknown word. This is what keeps batches
// from nesting.
const Command* batchable(std::string_view name) {
  for (std::string_view allowed : kBatchable) {
    if (allowed == name) return find_command(name);
  }
  return nullptr;
}

}  // namespace

CommandResult plan_history(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto limit, args.optional_integer("limit"));
  DW_ASSIGN_OR_RETURN(auto entries, state.with_db([&](sql::Connection& db) { return plan::list_journal(db, limit); }));
  // Starting from an explicit array makes an empty journal answer [] rather than null.
  ordered_json list = ordered_json::array();
  for (const plan::JournalEntry& entry : entries) list.push_back(plan::to_json(entry));
  return list;
}

CommandResult plan_history_changes(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto id, args.integer("id"));
  DW_ASSIGN_OR_RETURN(auto lines, state.with_db([&](sql::Connection& db) { return plan::describe_entry(db, id); }));
  return ordered_json(lines);
}

CommandResult plan_undo(AppState& state, const Args& args) {
  std::vector<int64_t> ids;
  DW_ASSIGN_OR_RETURN(auto raw, args.optional_value("ids"));
  // Without "ids" the vector stays empty, so plan::undo cannot tell a missing list from an
  // explicit [].
  if (raw) {
    if (!raw->is_array()) return fail(args.invalid("ids", "expected an array of entry ids"));
    for (const json& id : *raw) {
      // One bad element refuses the whole request before the database is touched: [3, "4"] undoes
      // nothing, not even entry 3. A number written as 4.0 is parsed as floating point and is
      // refused too.
      if (!id.is_number_integer()) return fail(args.invalid("ids", "expected an array of entry ids"));
      ids.push_back(id.get<int64_t>());
    }
  }
  DW_ASSIGN_OR_RETURN(auto skip, args.optional_boolean("skipConflicts"));
  return answer(
      state.with_db([&](sql::Connection& db) { return plan::undo(db, ids, skip.value_or(false), state.origin()); }));
}

CommandResult plan_redo(AppState& state, const Args&) {
  return answer(state.with_db([&](sql::Connection& db) { return plan::redo(db, state.origin()); }));
}

CommandResult plan_batch(AppState& state, const Args& args) {
  DW_ASSIGN_OR_RETURN(auto source, args.string("source"));
  // The batch below is journalled under kFromAssistant whatever the argument says, so a different
  // source must be refused here or its changes would be recorded under the wrong origin.
  if (source != plan::kFromAssistant.source) return fail(args.invalid("source", "only the assistant makes batches"));
  DW_ASSIGN_OR_RETURN(auto calls, args.value("calls"));
  if (!calls.is_array()) return fail(args.invalid("calls", "expected an array of calls"));
  // One change for the whole batch; each call in a savepoint of its own, so a refused call
  // takes back only what it wrote and the rest still run.
  return state.with_db([&](sql::Connection& db) -> CommandResult {
    return plan::journalled(db, plan::kFromAssistant, [&](sql::Connection& db) -> CommandResult {
      ordered_json answers = ordered_json::array();
      for (const json& call : calls) {
        // A const json must not be indexed with a key it lacks, hence the contains() check first.
        const json* name = call.is_object() && call.contains("command") ? &call["command"] : nullptr;
        const std::string command_name = name && name->is_string() ? name->get<std::string>() : "";
        const Command* command = batchable(command_name);
        if (!command) {
          // A refused call still gets its entry, so answers line up with calls by position: if the
          // second of three is refused, the list reads answer, error, answer.
          answers.push_back({{"error", "command " + command_name + " not found"}});
          continue;
        }
        const json call_args = call.contains("args") ? call["args"] : json::object();
        // A failure of the savepoint statements themselves leaves the lambda and fails the whole
        // batch, unlike a refused command, which costs one entry.
        DW_TRY(db.execute("SAVEPOINT batch_call"));
        // The handler gets the state, not this db, and enters state.change() while this with_db()
        // is still running. That entry must therefore stay re-entrant on one thread and use the
        // same connection, or the savepoint would not cover the handler's writes.
        CommandResult result = command->run(state, Args(command->name, call_args));
        if (result) {
          DW_TRY(db.execute("RELEASE batch_call"));
          answers.push_back({{"answer", std::move(*result)}});
        } else {
          DW_TRY(db.execute("ROLLBACK TO batch_call"));
          // In SQLite, ROLLBACK TO undoes the writes but keeps the savepoint open; without this
          // release the next call's savepoint would nest inside it.
          DW_TRY(db.execute("RELEASE batch_call"));
          answers.push_back({{"error", result.error()}});
        }
      }
      // The batch succeeds even when every call in it was refused, so the caller has to look at
      // each entry.
      return answers;
    });
  });
}

}  // namespace dayweaver::app::handlers
