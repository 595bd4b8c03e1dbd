/*
 * Downloads one HTTPS resource through libcurl and hands the body to the caller's sink piece by
 * piece, so the whole of it is never gathered here. The curl functions come from a table that can
 * fail to load, and that failure is returned like any other. During a transfer the write callback
 * records why it stopped in a struct on the stack of the fetch, which reads it afterwards to
 * choose the error message.
 */
#include "shell/https.h"

#include "support/curl.h"

namespace dayweaver::shell {
namespace {

struct Received {
  const std::function<Status(std::string_view)>* sink = nullptr;
  size_t limit = 0;
  size_t size = 0;
  bool too_large = false;
  std::string sink_error;
};

// Returning anything other than the number of bytes offered makes libcurl abort, so both refusals
// note their cause first.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t bytes = size * count;
  // Size never exceeds limit, so this subtraction cannot wrap, whereas adding bytes to size could.
  // With limit 100 and size 90, a piece of 10 is accepted and one of 11 is refused.
  if (bytes > received->limit - received->size) {
    received->too_large = true;
    return 0;  // ends the transfer with an error
  }
  received->size += bytes;
  if (Status taken = (*received->sink)(std::string_view(data, bytes)); !taken) {
    received->sink_error = taken.error();
    return 0;
  }
  return bytes;
}

// The shift rounds down: 1.5 MiB reads as "1 MiB".
std::string size_text(size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

}  // namespace

Status prepare_https() {
  const Result<CurlApi>& api = curl_api();
  if (!api) return fail(api.error());
  return {};
}

// The sink gets data before the status is checked, even the body of an error page, so what it took
// counts only if this returns success.
Status fetch(const std::string& url, const Transport& transport, size_t limit, std::string_view what,
             const std::function<Status(std::string_view)>& sink) {
  const std::string failed = "Could not fetch " + std::string(what) + ": ";
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded) return fail(failed + loaded.error());
  const CurlApi& api = *loaded;
  Curl curl(api.easy_init(), CurlCleanup{&api});
  if (!curl) return fail(failed + api.easy_strerror(CURLE_FAILED_INIT));
  Received received;
  received.sink = &sink;
  received.limit = limit;
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  // The calls all run while the list is built; the loop then reports the first failure, so no
  // request goes out with an option refused.
  for (CURLcode code : {
           api.easy_setopt(h, CURLOPT_ERRORBUFFER, error),
           api.easy_setopt(h, CURLOPT_URL, url.c_str()),
           // HTTPS only, redirects included: a signature guards the archive, but nothing guards
           // the manifest's notes or whether an update is offered at all.
           api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"),
           api.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
           api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
           api.easy_setopt(h, CURLOPT_MAXREDIRS, 5L),
           api.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
           api.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
           api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L),
           // Slower than 1 KiB/s for a minute counts as stalled.
           api.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1024L),
           api.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L),
           // Timeouts must not be signalled: other threads are running.
           api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
           api.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit)),
           api.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body),
           api.easy_setopt(h, CURLOPT_WRITEDATA, &received),
           api.easy_setopt(h, CURLOPT_USERAGENT, "Dayweaver updater"),
       }) {
    if (code != CURLE_OK) return fail(failed + api.easy_strerror(code));
  }
  if (!transport.ca_file.empty()) {
    // Debian's libcurl also consults /etc/ssl/certs unless the folder is cleared.
    api.easy_setopt(h, CURLOPT_CAINFO, transport.ca_file.c_str());
    api.easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  const CURLcode code = api.easy_perform(h);
  // A stop by on_body reaches here as a general write error, so the recorded causes must be tested
  // before code. CURLE_FILESIZE_EXCEEDED covers a size the server declared up front.
  if (received.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fail(failed + "it is larger than " + size_text(limit) + ".");
  }
  if (!received.sink_error.empty()) return fail(received.sink_error);
  if (code != CURLE_OK) return fail(failed + (error[0] ? error : api.easy_strerror(code)));
  long status = 0;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return fail(failed + "the server answered " + std::to_string(status) + ".");
  return {};
}

}  // namespace dayweaver::shell
