#pragma once
// The command table the front end reaches through the bridge: each command is a name and a
// handler that takes the AppState and the arguments object and answers a JSON result or the
// error text the user sees.
//
// Thread-safety: handlers take AppState's lock for as long as they use the database; the
// desktop shell calls them on its main thread.

#include <span>
#include <string_view>

#include "app/app_state.h"
#include "app/args.h"
#include "support/json.h"
#include "support/result.h"

namespace dayweaver::app {

using CommandResult = Result<ordered_json>;
using Handler = CommandResult (*)(AppState& state, const Args& args);

struct Command {
  std::string_view name;
  Handler run;
};

// Every command, in a fixed order.
std::span<const Command> commands();

// Runs the command called `name` (exact, case-sensitive match). An unknown name answers
// "command {name} not found". A handler that throws (a bug) answers an error text instead of
// letting the exception escape; if it held the plan lock, the lock stays poisoned.
CommandResult dispatch(AppState& state, std::string_view name, const json& args);

}  // namespace dayweaver::app
