// The assistant's HTTP exchange with libcurl, loaded on the first call (support/curl.h).
//
// Threading model: ai_plan_assistant() does its checks on the caller's thread and starts one
// worker thread per call for the exchange; the worker owns its curl handle and everything the
// exchange touches, and calls `done` as its last act. The workers are tracked, not detached:
// when the process ends, the tracker's destructor tells every running transfer to stop (libcurl
// polls the flag through its progress callback, at least once a second), waits for the workers
// to answer and joins them, so no thread is still inside libcurl while the process tears down.
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assistant/assistant.h"
#include "support/curl.h"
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

// Owns every worker thread; see the threading model above.
class Workers {
 public:
  static Workers& instance() {
    static Workers workers;
    return workers;
  }

  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  ~Workers() {
    stopping_ = true;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_.empty(); });
    std::vector<std::thread> finished = std::move(finished_);
    lock.unlock();
    for (std::thread& thread : finished) thread.join();
  }

  // A job learns through `stopping` that the process is ending and it should finish soon.
  using Job = std::function<void(const std::atomic<bool>& stopping)>;

  // Runs `job` (which must not throw) on a thread of its own. Throws std::system_error when
  // no thread can be started; `job` has not run then.
  void start(Job job) {
    join_finished();
    std::lock_guard lock(mutex_);
    uint64_t id = next_id_++;
    auto slot = running_.try_emplace(id).first;
    try {
      // The new thread waits for the lock before it looks its slot up, so the slot is filled.
      slot->second = std::thread([this, id, job = std::move(job)] {
        job(stopping_);
        std::lock_guard lock(mutex_);
        auto node = running_.extract(id);
        finished_.push_back(std::move(node.mapped()));
        idle_.notify_all();
      });
    } catch (...) {
      running_.erase(slot);
      throw;
    }
  }

 private:
  // Threads that have answered only have their exit left; reap them so they don't pile up.
  void join_finished() {
    std::vector<std::thread> finished;
    {
      std::lock_guard lock(mutex_);
      finished.swap(finished_);
    }
    for (std::thread& thread : finished) thread.join();
  }

  std::mutex mutex_;
  std::condition_variable idle_;  // signalled whenever a worker leaves `running_`
  std::unordered_map<uint64_t, std::thread> running_;
  std::vector<std::thread> finished_;
  uint64_t next_id_ = 0;
  std::atomic<bool> stopping_ = false;
};

// What the callbacks of one transfer fill in.
struct Transfer {
  const CurlApi* api = nullptr;
  CURL* handle = nullptr;
  std::string body;
  bool body_too_large = false;
  bool headers_complete = false;  // a final (non-1xx) response's headers have all arrived
  char error[CURL_ERROR_SIZE] = {};
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->body.size() + size * count > kMaxAnswerBytes) {
    transfer->body_too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    transfer->api->easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) transfer->headers_complete = true;
  }
  return size * count;
}

// Aborts the transfer when the process is ending.
int on_progress(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

// libcurl's own detail when it gave one, else the text of the code.
std::string error_text(CURLcode code, const Transfer& transfer) {
  if (transfer.body_too_large) return "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
  return transfer.error[0] ? std::string(transfer.error) : std::string(transfer.api->easy_strerror(code));
}

// The token must never travel in the clear: the service is reached over https, or over plain
// http only on this machine (a local service, a test server).
Status check_secure(const CurlApi& api, CURLU* url) {
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    std::string text;
    if (api.url_get(url, which, &value, 0) == CURLUE_OK && value) text = value;
    api.free(value);
    return text;
  };
  std::string scheme = part(CURLUPART_SCHEME);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "https") return {};
  const std::string host = part(CURLUPART_HOST);
  const bool loopback = host == "localhost" || host == "[::1]" || host.starts_with("127.");
  if (scheme == "http" && loopback) return {};
  return fail(kUnreachable + std::string("the service address must start with https://"));
}

// A header value must stay on its line: a token with a line break (or another control
// character) would otherwise add headers of its own to the request.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

Answer exchange(const KestrinApiConfig& config, const json& request, std::chrono::milliseconds time_limit,
                const std::atomic<bool>& stopping) {
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded) return fail(kUnreachable + loaded.error());
  const CurlApi& api = *loaded;
  const CurlCleanup cleanup{&api};

  Transfer transfer;
  transfer.api = &api;
  Curl curl(api.easy_init(), cleanup);
  if (!curl) return fail(api.easy_strerror(CURLE_FAILED_INIT));
  transfer.handle = curl.get();

  // Parsed here rather than by curl_easy_perform, which would guess "http://" for an address
  // without a scheme and send it out to whatever host name that produced.
  CurlUrl url(api.url(), cleanup);
  if (!url) return fail(api.easy_strerror(CURLE_OUT_OF_MEMORY));
  std::string address = config.base_url + kPath;
  if (CURLUcode code = api.url_set(url.get(), CURLUPART_URL, address.c_str(), 0); code != CURLUE_OK) {
    return fail(kUnreachable + std::string(api.easy_strerror(CURLE_URL_MALFORMAT)) + ": " + api.url_strerror(code));
  }
  DW_TRY(check_secure(api, url.get()));

  CurlHeaders headers(nullptr, cleanup);
  auto add_header = [&](const std::string& header) {
    curl_slist* list = api.slist_append(headers.get(), header.c_str());
    if (!list) return false;
    (void)headers.release();  // `list` is the same list, one entry longer
    headers.reset(list);
    return true;
  };
  bool headers_built = add_header("Content-Type: application/json") &&
                       // Sending at once: waiting for "100 Continue" only costs a second with
                       // servers that never send it.
                       add_header("Expect:");
  if (headers_built && config.app_token) {
    if (!is_header_value(*config.app_token)) {
      return fail(kUnreachable + std::string("the app token is not a valid header value"));
    }
    headers_built = add_header("Authorization: Bearer " + *config.app_token);
  }
  if (!headers_built) return fail(api.easy_strerror(CURLE_OUT_OF_MEMORY));

  std::string body = request.dump();
  long limit_ms = static_cast<long>(time_limit.count());
  CURL* h = curl.get();
  for (CURLcode code : {
           api.easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.error),
           api.easy_setopt(h, CURLOPT_CURLU, url.get()),
           api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"),
           api.easy_setopt(h, CURLOPT_POST, 1L),
           api.easy_setopt(h, CURLOPT_POSTFIELDS, body.data()),
           api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())),
           api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()),
           api.easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms),
           api.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
           api.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
           // Timeouts must not be signalled: other threads are running.
           api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
           api.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body),
           api.easy_setopt(h, CURLOPT_WRITEDATA, &transfer),
           api.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header),
           api.easy_setopt(h, CURLOPT_HEADERDATA, &transfer),
           api.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress),
           api.easy_setopt(h, CURLOPT_XFERINFODATA, &stopping),
           api.easy_setopt(h, CURLOPT_NOPROGRESS, 0L),
       }) {
    if (code != CURLE_OK) return fail(api.easy_strerror(code));
  }

  CURLcode sent = api.easy_perform(h);
  // Until the response's headers are in, any failure means the service was not reached; after
  // that, it means the body could not be read.
  if (sent != CURLE_OK && !transfer.headers_complete) return fail(kUnreachable + error_text(sent, transfer));

  HttpResponse response;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (sent == CURLE_OK) response.body = std::move(transfer.body);
  DW_ASSIGN_OR_RETURN(auto success, kestrin_success_response(std::move(response)));
  if (!success.body) return fail(kUnreadable + error_text(sent, transfer));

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

void ai_plan_assistant(json request, Done done, std::chrono::milliseconds time_limit) {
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
  try {
    Workers::instance().start([config = std::move(*config), request = std::move(request), time_limit,
                               reply](const std::atomic<bool>& stopping) {
      // An exception here is a bug; it must not escape the thread, and the caller still needs
      // its answer.
      Answer answer = [&]() -> Answer {
        try {
          return exchange(config, request, time_limit, stopping);
        } catch (const std::exception& error) {
          return fail("The Dayweaver AI request stopped unexpectedly: " + std::string(error.what()));
        } catch (...) {
          return fail("The Dayweaver AI request stopped unexpectedly.");
        }
      }();
      (*reply)(std::move(answer));
    });
  } catch (const std::system_error& error) {
    (*reply)(fail("The Dayweaver AI request could not start: " + std::string(error.what())));
  }
}

}  // namespace dayweaver::assistant
