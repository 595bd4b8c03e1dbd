#pragma once
// The plan assistant's relay: checks that a request carries a message, posts the request
// unchanged to the Dayweaver AI service and answers the service's JSON unchanged. It reads and
// changes nothing in the plan and keeps nothing between calls: the environment is read and the
// HTTP client built afresh for every call, and there are no retries.
//
// The service is Kestrin in the code, as in its environment variables (KESTRIN_API_BASE_URL,
// KESTRIN_APP_TOKEN); users know it as Dayweaver AI, the name the texts they see use.
//
// Threading: ai_plan_assistant() never blocks its caller on the network. Each call's exchange
// runs on a worker of its own in the caller's crew; calls share nothing, so any number may be in
// flight. When the crew stops, the exchanges still running are aborted, answered and joined.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/json.h"
#include "support/result.h"
#include "support/worker.h"

namespace dayweaver::assistant {

// Where the service lives and how to introduce ourselves to it.
struct KestrinApiConfig {
  std::string base_url;                  // trimmed, without trailing "/"
  std::optional<std::string> app_token;  // trimmed; absent when unset or blank
};

// Reads KESTRIN_API_BASE_URL (falling back to the base address fixed at build time) and
// KESTRIN_APP_TOKEN; a variable that is not valid UTF-8 counts as unset. Answers nothing when
// no base address is left after trimming, i.e. when the assistant is unavailable.
std::optional<KestrinApiConfig> kestrin_api_config();

struct HttpResponse {
  long status = 0;
  std::optional<std::string> body;  // the bytes received; absent when they could not be read
};

// The response unchanged when its status is 200 to 299; otherwise the error
// "AI request failed with {code} {reason phrase}: {body}".
Result<HttpResponse> kestrin_success_response(HttpResponse response);

using Answer = Result<ordered_json>;
// Receives the outcome of one call, exactly once; it must not throw.
using Done = std::function<void(Answer)>;

// The whole exchange, connecting included, may take this long.
inline constexpr std::chrono::milliseconds kTimeLimit{40'000};

// Relays `request` (any JSON value; only its "message" member is looked at) and hands the
// service's answer, or the error text the user sees, to `done`. Failures of the message check
// and an unavailable service are answered at once on the calling thread, and nothing is sent;
// everything else is answered later from the call's worker, started in `crew`. `time_limit`
// exists for tests; the app always uses kTimeLimit.
void ai_plan_assistant(json request, Done done, Crew& crew, std::chrono::milliseconds time_limit = kTimeLimit);

}  // namespace dayweaver::assistant
