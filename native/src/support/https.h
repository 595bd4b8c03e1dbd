#pragma once
// The program's one HTTP client, on libcurl loaded when first used (support/curl.h): the
// updater's downloads and the assistant's exchange with its service. Each caller gives its own
// caps and time limits; the rules are the same for all: certificates are verified, plain http
// goes to this machine only and only when the caller allows it, redirects are followed only
// when the caller allows them and only to https, and what is received is capped in size.
//
// Header-only: the desktop shell's module and the assistant both use it.
//
// Threads: call curl_api() once on the main thread before the first request from another
// thread (libcurl's global set-up must not run beside other threads using libcurl); send() may
// then run on any thread.

#include <cctype>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "support/curl.h"
#include "support/result.h"

namespace dayweaver::https {

struct Request {
  std::string url;
  // Sent as the body of a POST; without it the request is a GET.
  std::optional<std::string> post;
  std::vector<std::string> headers;  // "Name: value", each checked to stay on its line
  std::string user_agent;
  // Plain http to a loopback address (a local service, a test server); https everywhere else.
  bool loopback_http = false;
  // Redirects followed, to https addresses only; none by default.
  long max_redirects = 0;
  // The body received is cut off past this many bytes.
  size_t max_body = size_t{1} << 20;
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds time_limit{0};  // the whole exchange; 0 for none
  // Slower than `stall_bytes` a second for `stall_time` counts as stalled; 0 for no such limit.
  long stall_bytes = 0;
  std::chrono::seconds stall_time{0};
  // A certificate authority trusted instead of the system's store (test builds only).
  std::string ca_file;
  // Ends the transfer soon after it turns true (checked at least once a second).
  const std::stop_token* stop = nullptr;
};

// Takes the body piece by piece; an error ends the transfer.
using Sink = std::function<Status(std::string_view)>;

struct Exchange {
  long status = 0;         // the final response's status; 0 when none arrived
  bool answered = false;   // the final response's headers all arrived: the server was reached
  bool too_large = false;  // the body passed max_body
  std::string error;       // why the exchange failed (libcurl's detail, or the sink's error); empty when whole
  bool sink_failed = false;
  bool ok() const { return error.empty(); }
};

namespace detail {

struct Transfer {
  const CurlApi* api = nullptr;
  CURL* handle = nullptr;
  const Sink* sink = nullptr;
  size_t limit = 0;
  size_t size = 0;
  Exchange* exchange = nullptr;
  std::string sink_error;
};

inline size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > transfer->limit - transfer->size) {
    transfer->exchange->too_large = true;
    return 0;  // ends the transfer with an error
  }
  transfer->size += bytes;
  if (Status taken = (*transfer->sink)(std::string_view(data, bytes)); !taken) {
    transfer->sink_error = taken.error();
    return 0;
  }
  return bytes;
}

inline size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    transfer->api->easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // An interim (1xx) answer or a redirect followed is not the final response.
    if (status >= 200) transfer->exchange->answered = true;
  }
  return size * count;
}

inline int on_progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stop && static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// A header value must stay on its line: a line break (or another control character) would
// add headers of its own to the request.
inline bool stays_on_its_line(std::string_view header) {
  for (unsigned char c : header) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// https, or plain http to this machine when the request allows it.
inline Status check_secure(const CurlApi& api, CURLU* url, bool loopback_http) {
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
  if (loopback_http && scheme == "http" && loopback) return {};
  return fail(loopback_http ? "the service address must start with https://"
                            : "Protocol \"" + scheme + "\" not supported");
}

inline Exchange failed(std::string error) {
  Exchange exchange;
  exchange.error = std::move(error);
  return exchange;
}

}  // namespace detail

// Makes the request, handing the body to `sink`.
inline Exchange send(const Request& request, const Sink& sink) {
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded) return detail::failed(loaded.error());
  const CurlApi& api = *loaded;
  const CurlCleanup cleanup{&api};
  Curl curl(api.easy_init(), cleanup);
  if (!curl) return detail::failed(api.easy_strerror(CURLE_FAILED_INIT));

  // Parsed here rather than by curl_easy_perform, which would guess "http://" for an address
  // without a scheme and send it out to whatever host name that produced.
  CurlUrl url(api.url(), cleanup);
  if (!url) return detail::failed(api.easy_strerror(CURLE_OUT_OF_MEMORY));
  if (CURLUcode code = api.url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK) {
    return detail::failed(std::string(api.easy_strerror(CURLE_URL_MALFORMAT)) + ": " + api.url_strerror(code));
  }
  if (Status secure = detail::check_secure(api, url.get(), request.loopback_http); !secure)
    return detail::failed(secure.error());

  CurlHeaders headers(nullptr, cleanup);
  for (const std::string& header : request.headers) {
    if (!detail::stays_on_its_line(header)) return detail::failed("a request header is not a valid header value");
    curl_slist* list = api.slist_append(headers.get(), header.c_str());
    if (!list) return detail::failed(api.easy_strerror(CURLE_OUT_OF_MEMORY));
    (void)headers.release();  // `list` is the same list, one entry longer
    headers.reset(list);
  }

  Exchange exchange;
  detail::Transfer transfer{&api, curl.get(), &sink, request.max_body, 0, &exchange, {}};
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  const char* protocols = request.loopback_http ? "http,https" : "https";
  std::vector<CURLcode> codes = {
      api.easy_setopt(h, CURLOPT_ERRORBUFFER, error),
      api.easy_setopt(h, CURLOPT_CURLU, url.get()),
      api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols),
      api.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L),
      api.easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects),
      api.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
      api.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
      api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count())),
      api.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count())),
      api.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.stall_bytes),
      api.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_time.count())),
      // Timeouts must not be signalled: other threads are running.
      api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
      api.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body)),
      api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()),
      api.easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::on_body),
      api.easy_setopt(h, CURLOPT_WRITEDATA, &transfer),
      api.easy_setopt(h, CURLOPT_HEADERFUNCTION, detail::on_header),
      api.easy_setopt(h, CURLOPT_HEADERDATA, &transfer),
      api.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, detail::on_progress),
      api.easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::stop_token*>(request.stop)),
      api.easy_setopt(h, CURLOPT_NOPROGRESS, request.stop ? 0L : 1L),
  };
  if (!request.user_agent.empty()) codes.push_back(api.easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str()));
  if (request.post) {
    codes.push_back(api.easy_setopt(h, CURLOPT_POST, 1L));
    codes.push_back(api.easy_setopt(h, CURLOPT_POSTFIELDS, request.post->data()));
    codes.push_back(api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post->size())));
  }
  if (!request.ca_file.empty()) {
    // Debian's libcurl also consults /etc/ssl/certs unless the folder is cleared.
    codes.push_back(api.easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str()));
    codes.push_back(api.easy_setopt(h, CURLOPT_CAPATH, nullptr));
  }
  for (CURLcode code : codes) {
    if (code != CURLE_OK) return detail::failed(api.easy_strerror(code));
  }

  const CURLcode code = api.easy_perform(h);
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.status);
  if (code == CURLE_FILESIZE_EXCEEDED) exchange.too_large = true;
  // A size known to be too large came from the server: it was reached, its answer is what fails.
  if (exchange.too_large) exchange.answered = true;
  if (!transfer.sink_error.empty()) {
    exchange.sink_failed = true;
    exchange.error = transfer.sink_error;
  } else if (exchange.too_large) {
    exchange.error = "the answer is larger than " + std::to_string(request.max_body) + " bytes";
  } else if (code != CURLE_OK) {
    exchange.error = error[0] ? std::string(error) : std::string(api.easy_strerror(code));
  }
  return exchange;
}

}  // namespace dayweaver::https
