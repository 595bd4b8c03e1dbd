#pragma once
// The updater's downloads, HTTPS only. Internal to the shell module.
// Redirects are followed to https addresses only; what is received is capped in size.
//
// Threads: call prepare_https() on the main thread before the first fetch from another thread
// (it loads libcurl and runs its global set-up); fetch() may then run on any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dayweaver::shell {

struct Transport {
  // A certificate authority file trusted instead of the system's store. Only test builds can
  // set it (see Updater::create); empty everywhere else.
  std::string ca_file;
};

// Loads libcurl on first use. Fails with the text of why it could not be loaded.
Status prepare_https();

// Fetches `url`, handing the body to `sink` piece by piece. `what` names the thing for the
// error texts ("the update manifest"). Fails when the address or a redirect is not https, the
// server answers anything but 200, the body grows past `limit` bytes, or `sink` fails.
Status fetch(const std::string& url, const Transport& transport, size_t limit, std::string_view what,
             const std::function<Status(std::string_view)>& sink);

}  // namespace dayweaver::shell
