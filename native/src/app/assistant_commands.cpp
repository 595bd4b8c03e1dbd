// The plan assistant's command: hands the request to the relay, which answers from its worker.
#include "app/handlers.h"
#include "assistant/assistant.h"

namespace dayweaver::app::handlers {

void ai_plan_assistant(AppState& state, const Args& args, Reply reply) {
  auto request = args.value("request");
  if (!request) return reply(fail(std::move(request).error()));
  assistant::ai_plan_assistant(std::move(*request), std::move(reply), state.background());
}

}  // namespace dayweaver::app::handlers
