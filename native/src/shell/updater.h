#pragma once
// The self-updater: reads the release manifest over HTTPS, says whether it offers a version
// newer than the running one for this platform, and downloads, verifies and installs the
// offered update. Internal to the shell module.
//
// Pre-releases: a manifest offering a pre-release ("1.3.0-beta.1") offers it only to a build
// that is itself a pre-release; a release build is offered releases only.
//
// Threads: `check` and `download_and_install` are called on the main thread and return at
// once; the work runs on a worker of the updater's own and the callback is called from there
// (the shell's Reply hands it to the main thread). Destroying the updater stops a download and
// waits for its work to end: no install goes on after the shell is gone.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/install.h"
#include "support/json.h"
#include "support/result.h"
#include "support/worker.h"

namespace dayweaver::shell {

struct Version {
  long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

// A semantic version "1.2.3", "1.2.3-beta.2" or "1.2.3+build"; a leading "v" is tolerated.
std::optional<Version> parse_version(std::string_view text);

// Semantic-versioning precedence: negative, zero or positive as a is older, equal or newer.
int compare_versions(const Version& a, const Version& b);

// What a manifest offers.
struct Offer {
  std::string version;  // as the manifest writes it, without a leading "v"
  std::string notes;
  json date;  // the manifest's "pub_date", or null
  std::string url;
  std::string signature;
};

// The update a manifest offers this platform when it is newer than `current` (see the
// pre-release rule above), or nothing. A manifest that is not valid as a whole is an error.
Result<std::optional<Offer>> read_manifest(std::string_view text, const Version& current, std::string_view platform);

// What the page is told of an offer: {"version", "notes", "date"}.
json offer_json(const Offer& offer);

// The manifest's key for the running platform, such as "linux-x86_64".
std::string platform_key();

// A manifest is a few kilobytes, an update a few megabytes: anything far larger is not one.
inline constexpr size_t kMaxManifest = size_t{1} << 20;
inline constexpr size_t kMaxArchive = size_t{256} << 20;

// Runs on the updater's thread once an update has been downloaded, verified, unpacked and
// checked, before it replaces anything, with the version it installs; an error stops the update
// with that error.
using BeforeInstall = std::function<Status(std::string_view version)>;

class Updater {
 public:
  // Checks the "updater" settings: https endpoints and a public key.
  static Result<Updater> create(const json& settings, std::string_view current_version, InstallPlace place,
                                BeforeInstall before_install = {});

  // Answers the offer as offer_json, or null when nothing newer is offered.
  void check(std::function<void(Result<json>)> done) const;
  // Downloads the update the last check offered, verifies it and installs it.
  void download_and_install(std::function<void(Status)> done) const;
  // Whether an update was installed in this process (a relaunch then starts it).
  bool installed() const;

  struct State;  // shared with the work threads

 private:
  std::shared_ptr<State> state_;
  // Last: its work ends before the rest goes.
  std::unique_ptr<Crew> work_ = std::make_unique<Crew>();
};

}  // namespace dayweaver::shell
