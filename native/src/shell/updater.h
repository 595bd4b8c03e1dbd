#pragma once
// The self-updater's check: reads the release manifest over HTTPS and says whether it offers a
// version newer than the running one for this platform. Internal to the shell module.
//
// Threads: `check` returns at once; the HTTP exchange runs on a thread of its own and the
// callback is called from there (the shell's Reply hands it to the main thread).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace dayweaver::shell {

struct Version {
  long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

// A semantic version "1.2.3", "1.2.3-beta.2" or "1.2.3+build"; a leading "v" is tolerated.
std::optional<Version> parse_version(std::string_view text);

// Semantic-versioning precedence: negative, zero or positive as a is older, equal or newer.
int compare_versions(const Version& a, const Version& b);

// What a manifest offers this platform when it is newer than `current`: {"version", "notes",
// "date"}, or null. A manifest that is not valid as a whole is an error.
Result<json> read_manifest(std::string_view text, const Version& current, std::string_view platform);

// The manifest's key for the running platform, such as "linux-x86_64".
std::string platform_key();

class Updater {
 public:
  // Checks the "updater" settings: https endpoints and a public key.
  static Result<Updater> create(const json& settings, std::string_view current_version);

  void check(std::function<void(Result<json>)> done) const;

 private:
  std::vector<std::string> endpoints_;
  Version current_;
};

}  // namespace dayweaver::shell
