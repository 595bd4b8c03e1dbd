#pragma once
// The command table the front end reaches through the bridge: each command is a name and a
// handler that takes the AppState and the arguments object and answers a JSON result or the
// error text the user sees.
//
// Thread-safety: handlers take AppState's lock for as long as they use the database; the
// desktop shell calls them on its main thread.

#include <functional>
#include <span>
#include <string_view>

#include "app/app_state.h"
#include "support/args.h"
#include "support/json.h"
#include "support/result.h"

namespace dayweaver::app {

using CommandResult = Result<ordered_json>;
// Receives a command's answer. Called exactly once per dispatch, from any thread.
using Reply = std::function<void(CommandResult)>;

// An ordinary command: runs to completion on the calling thread.
using Handler = CommandResult (*)(AppState& state, const Args& args);
// A command whose blocking work runs off the calling thread: it reads its arguments before it
// returns (the Args object dies then) and later calls `reply` from whichever thread finished.
using AsyncHandler = void (*)(AppState& state, const Args& args, Reply reply);

struct Command {
  std::string_view name;
  Handler run = nullptr;  // exactly one of `run` and `start` is set
  AsyncHandler start = nullptr;
  // Whether the command may change the plan: such a command is refused once the plan is known
  // to be damaged, and waits for the plan's check at start.
  bool writes = true;
};

// Every command, in a fixed order.
std::span<const Command> commands();

// The command called `name` (exact, case-sensitive match), if there is one.
const Command* find_command(std::string_view name);

// Runs the command called `name` (exact, case-sensitive match) and hands its answer to
// `reply`: at once for ordinary commands, later for asynchronous ones. An unknown name answers
// "command {name} not found". A command that writes is refused with the explanation of
// plan::refuse_if_damaged once the plan is known to be damaged, and a failure SQLite reports
// as damage marks the plan so. A handler that throws (a bug) answers an error text instead of
// letting the exception escape; if it held the plan lock, the lock stays poisoned.
void dispatch(AppState& state, std::string_view name, const json& args, const Reply& reply);

// The same, waiting for the answer: for tests and callers that can block.
CommandResult dispatch(AppState& state, std::string_view name, const json& args);

}  // namespace dayweaver::app
