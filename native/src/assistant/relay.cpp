// The assistant's HTTP exchange, through the program's HTTP client (support/https.h).
//
// Threading model: ai_plan_assistant() does its checks on the caller's thread and starts one
// worker per call, in the caller's crew, for the exchange; the worker owns everything the
// exchange touches and calls `done` as its last act. When the crew stops, every running
// transfer is told to stop (libcurl polls the stop through its progress callback, at least once a
// second) and answered, and the workers are joined.
#include <exception>
#include <memory>
#include <stop_token>

#include "assistant/assistant.h"
#include "support/https.h"
#include "support/text.h"

namespace dayweaver::assistant {
namespace {

constexpr const char* kNoMessage = "Tell Dayweaver AI what you'd like to plan.";
constexpr const char* kUnavailable = "Dayweaver AI isn't available right now.";
constexpr const char* kUnreachable = "Could not reach Dayweaver AI: ";
constexpr const char* kUnreadable = "Could not read Dayweaver AI's answer: ";
constexpr const char* kNoErrorBody = "OpenAI did not return an error body.";
constexpr const char* kPath = "/ai/plan/assistant";
// An answer is a reply and a few proposed changes; a service sending more is not read further.
constexpr size_t kMaxAnswerBytes = 8 << 20;
// The part of an error body the user is shown: enough for the service's explanation, not a
// whole error page.
constexpr size_t kShownErrorChars = 1000;

// The standard reason phrase of an HTTP status code, or nothing for an unregistered one.
const char* reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

Answer exchange(const KestrinApiConfig& config, const json& request, std::chrono::milliseconds time_limit,
                const std::stop_token& stop) {
  https::Request post;
  post.url = config.base_url + kPath;
  post.post = request.dump();
  // Sending at once: waiting for "100 Continue" only costs a second with servers that never
  // send it.
  post.headers = {"Content-Type: application/json", "Expect:"};
  if (config.app_token) post.headers.push_back("Authorization: Bearer " + *config.app_token);
  // The token must never travel in the clear: https, or plain http only on this machine.
  post.loopback_http = true;
  post.max_body = kMaxAnswerBytes;
  post.connect_timeout = time_limit;
  post.time_limit = time_limit;
  post.stop = &stop;
  std::string body;
  https::Exchange sent = https::send(post, [&](std::string_view piece) {
    body.append(piece);
    return Status{};
  });
  // Until the response's headers are in, any failure means the service was not reached; after
  // that, it means the body could not be read.
  if (!sent.ok() && !sent.answered) return fail(kUnreachable + sent.error);

  HttpResponse response;
  response.status = sent.status;
  if (sent.ok()) response.body = std::move(body);
  DW_ASSIGN_OR_RETURN(auto success, kestrin_success_response(std::move(response)));
  if (!success.body) return fail(kUnreadable + sent.error);

  auto answer = parse_bounded<ordered_json>(*success.body);
  if (!answer) return fail(kUnreadable + answer.error());
  return std::move(*answer);
}

}  // namespace

Result<HttpResponse> kestrin_success_response(HttpResponse response) {
  if (response.status >= 200 && response.status <= 299) return response;
  std::string status = std::to_string(response.status);
  if (const char* reason = reason_phrase(response.status)) status += std::string(" ") + reason;
  std::string body = kNoErrorBody;
  if (response.body) {
    body = text::lossy_utf8(*response.body);
    if (std::string_view shown = text::first_chars(body, kShownErrorChars); shown.size() < body.size()) {
      body = std::string(shown) + "\u2026";
    }
  }
  return fail("AI request failed with " + status + ": " + body);
}

void ai_plan_assistant(json request, Done done, Crew& crew, std::chrono::milliseconds time_limit) {
  std::string message;
  if (request.is_object()) {
    auto it = request.find("message");
    if (it != request.end() && it->is_string()) message = it->get<std::string>();
  }
  if (text::trim(message).empty()) return done(fail(kNoMessage));

  std::optional<KestrinApiConfig> config = kestrin_api_config();
  if (!config) return done(fail(kUnavailable));

  // Loaded on the caller's thread rather than by the first worker: libcurl's global set-up
  // must not run beside other threads using libcurl. A failure is answered by the worker.
  (void)curl_api();
  // `done` stays with the caller until the worker has surely started, so that a failed start
  // can still answer.
  auto reply = std::make_shared<Done>(std::move(done));
  Status started = crew.start(
      [config = std::move(*config), request = std::move(request), time_limit, reply](const std::stop_token& stop) {
        // An exception here is a bug; it must not escape the thread, and the caller still needs
        // its answer.
        Answer answer = [&]() -> Answer {
          try {
            return exchange(config, request, time_limit, stop);
          } catch (const std::exception& error) {
            return fail("The Dayweaver AI request stopped unexpectedly: " + std::string(error.what()));
          } catch (...) {
            return fail("The Dayweaver AI request stopped unexpectedly.");
          }
        }();
        (*reply)(std::move(answer));
      });
  if (!started) (*reply)(fail("The Dayweaver AI request could not start: " + started.error()));
}

}  // namespace dayweaver::assistant
