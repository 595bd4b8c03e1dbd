/*
 * Turns a release manifest fetched over HTTPS into an offer, and an accepted offer into an
 * installed update. A check tries the endpoints in order, validates the manifest, compares its
 * version with the running one and stores the outcome in the shared State. An install works from
 * that stored offer, so it needs an earlier check that found one; it downloads the archive,
 * verifies its signature and only then unpacks it. The slow part of both runs on the updater's
 * worker, while early refusals are answered directly on the calling thread.
 */
#include "shell/updater.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "shell/minisign.h"
#include "support/https.h"

namespace dayweaver::shell {
namespace {

// An empty part does not count as numeric, and neither does one with a sign or a space.
bool numeric(std::string_view part) {
  return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

// Gives nothing as well for a value that does not fit a long long, since from_chars then reports
// an error. "0" passes, "01" does not.
std::optional<long long> number(std::string_view part) {
  // Semantic versioning forbids leading zeros in numeric parts.
  if (!numeric(part) || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers rely on this to reject stray dots. The parts are views into the text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build part is cut off before the search for a dash because it may hold dashes itself: in
  // "1.2.3+a-b" there is no pre-release. It is checked, then dropped, so it has no say in
  // comparisons.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                              std::string_view::npos)
        return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  Version version;
  // Only the first dash separates; later ones belong to the identifiers, so "1.2.3-rc-1.2" gives
  // "rc-1" and "2".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                              std::string_view::npos)
        return std::nullopt;
      // Only wholly numeric identifiers are refused a leading zero: "01" fails, "0a" passes.
      if (numeric(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      version.pre.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_versions(const Version& a, const Version& b) {
  // The first difference decides and the parts compare as numbers, so 1.10.0 ranks above 1.9.9.
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release ranks above its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const std::string &x = a.pre[i], &y = b.pre[i];
    if (x == y) continue;
    const bool xn = numeric(x), yn = numeric(y);
    // With no leading zeros the longer number is the larger, and numbers of equal length order as
    // text. "9" thus ranks below "10", and identifiers too long for an integer type compare
    // without overflow.
    if (xn && yn) return x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : (x < y ? -1 : 1);
    if (xn != yn) return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    return x < y ? -1 : 1;
  }
  // The shared identifiers are all equal here, so the longer list ranks higher: "beta" is older
  // than "beta.1".
  return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}

Result<std::optional<Offer>> read_manifest(std::string_view text, const Version& current, std::string_view platform) {
  // With exceptions turned off, malformed text gives a discarded value, which fails the object
  // test below.
  const json manifest = json::parse(text, nullptr, false);
  if (!manifest.is_object()) return fail("The update manifest is not a JSON object.");
  auto version_text = manifest.find("version");
  if (version_text == manifest.end() || !version_text->is_string()) return fail("The update manifest has no version.");
  auto offered = parse_version(version_text->get<std::string>());
  if (!offered) return fail("The update manifest's version is not a semantic version.");
  for (const char* key : {"notes", "pub_date"}) {
    if (auto it = manifest.find(key); it != manifest.end() && !it->is_string() && !it->is_null()) {
      return fail(std::string("The update manifest's \"") + key + "\" is not a text.");
    }
  }
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return fail("The update manifest has no platforms.");
  // Every platform's entry is checked, so a broken entry for another platform rejects the manifest
  // here too.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string()) {
      return fail("The update manifest's entry for " + key + " lacks its url or signature.");
    }
    if (!entry["url"].get<std::string>().starts_with("https://")) {
      return fail("The update manifest's entry for " + key + " is not an https address.");
    }
  }
  // Comes after the validation, so a malformed manifest is an error even when it offers nothing
  // newer. An equal or older version, or no entry for this platform, is an empty answer and not an
  // error.
  if (compare_versions(*offered, current) <= 0 || !platforms->contains(std::string(platform))) return std::nullopt;
  // Pre-releases go only to those already running one.
  if (!offered->pre.empty() && current.pre.empty()) return std::nullopt;
  const json& entry = (*platforms)[std::string(platform)];
  Offer offer;
  offer.version = version_text->get<std::string>();
  if (offer.version.starts_with('v')) offer.version.erase(0, 1);
  if (auto notes = manifest.find("notes"); notes != manifest.end() && notes->is_string())
    offer.notes = notes->get<std::string>();
  // A missing date and a null one both end up as null; the loop above has already refused other
  // types than text.
  offer.date = manifest.value("pub_date", json(nullptr));
  offer.url = entry["url"].get<std::string>();
  offer.signature = entry["signature"].get<std::string>();
  return offer;
}

// Leaves out the url and the signature, which the install takes from the stored offer.
json offer_json(const Offer& offer) {
  return json{{"version", offer.version}, {"notes", offer.notes}, {"date", offer.date}};
}

// Settled by the preprocessor, so it names the platform this binary was built for.
std::string platform_key() {
#if defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__)
  return os + "-x86_64";
#elif defined(__aarch64__)
  return os + "-aarch64";
#elif defined(__i386__)
  return os + "-i686";
#else
  return os + "-armv7";
#endif
}

// Each job holds its own shared_ptr to this. Everything but the offer and the installed flag is
// set in create, before a job can exist, and only read afterwards, which is why those fields need
// no lock.
struct Updater::State {
  std::vector<std::string> endpoints;
  std::string public_key;
  // A certificate authority trusted instead of the system's store: test builds only.
  std::string ca_file;
  Version current;
  InstallPlace place;
  BeforeInstall before_install;
  std::mutex mutex;  // guards the two below
  // Empty until a check finds something newer. A check that fails leaves the earlier offer in
  // place.
  std::optional<Offer> offer;
  bool installed = false;
};

// Stops at the first bad setting and builds the Updater only at the end, so no half-configured one
// gets out. A single endpoint that is not https refuses the whole list.
Result<Updater> Updater::create(const json& settings, std::string_view current_version, InstallPlace place,
                                BeforeInstall before_install) {
  if (!settings.is_object()) return fail("The updater settings are not an object.");
  auto state = std::make_shared<State>();
  auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty())
    return fail("The updater has no endpoints.");
  for (const json& endpoint : *endpoints) {
    if (!endpoint.is_string() || !endpoint.get<std::string>().starts_with("https://")) {
      return fail("The updater's endpoints must be https addresses.");
    }
    state->endpoints.push_back(endpoint.get<std::string>());
  }
  auto key = settings.find("pubkey");
  if (key == settings.end() || !key->is_string() || key->get<std::string>().empty())
    return fail("The updater has no public key.");
  state->public_key = key->get<std::string>();
  auto current = parse_version(current_version);
  if (!current) return fail("The application's version is not a semantic version.");
  state->current = *current;
  state->place = std::move(place);
  state->before_install = std::move(before_install);
#ifdef DAYWEAVER_UPDATER_TESTING
  // Test builds only: trust the test's own certificate authority for its loopback server.
  if (auto ca = settings.find("testCertificateAuthority"); ca != settings.end() && ca->is_string()) {
    state->ca_file = ca->get<std::string>();
  }
#endif
  Updater updater;
  updater.state_ = std::move(state);
  return updater;
}

namespace {

// Fetches `url` over HTTPS, handing the body to `sink`. `what` names the thing for the error
// texts ("the update manifest"). Fails when the address or a redirect is not https, the server
// answers anything but 200, the body grows past `limit` bytes, `sink` fails or `stop` is
// requested.
Status fetch(const Updater::State& state, const std::string& url, size_t limit, std::string_view what,
             const https::Sink& sink, const std::stop_token& stop) {
  https::Request get;
  get.url = url;
  get.user_agent = "Dayweaver updater";
  // A signature guards the archive, but nothing guards the manifest's notes or whether an
  // update is offered at all: https only, redirects included.
  get.max_redirects = 5;
  get.max_body = limit;
  get.connect_timeout = std::chrono::seconds(15);
  // Slower than 1 KiB/s for a minute counts as stalled.
  get.stall_bytes = 1024;
  get.stall_time = std::chrono::seconds(60);
  get.ca_file = state.ca_file;
  get.stop = &stop;
  const std::string failed = "Could not fetch " + std::string(what) + ": ";
  https::Exchange got = https::send(get, sink);
  // Tested ahead of the general failure so that the message can name the limit: kMaxManifest
  // shifted right by 20 reads "1 MiB", kMaxArchive "256 MiB".
  if (got.too_large) {
    return fail(failed + "it is larger than " +
                (limit >= (1u << 20) ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit >> 10) + " KiB") +
                ".");
  }
  // The sink failed, not the transfer, so its error goes out without the "Could not fetch" lead.
  if (got.sink_failed) return fail(got.error);
  if (!got.ok()) return fail(failed + got.error);
  if (got.status != 200) return fail(failed + "the server answered " + std::to_string(got.status) + ".");
  return {};
}

// Makes the first curl_api call happen on the thread that asks for a check or an install, before a
// job uses the table. A failed load is kept, so later calls fail with the same error.
Status prepare_https() {
  const Result<CurlApi>& api = curl_api();
  if (!api) return fail(api.error());
  return {};
}

}  // namespace

void Updater::check(std::function<void(Result<json>)> done) const {
  // The copy the package manager installed is updated by the package manager.
  if (Status managed = refuse_package_managed(state_->place); !managed) return done(fail(managed.error()));
  if (Status ready = prepare_https(); !ready) return done(fail(ready.error()));
  // Shared because both the job and the failure branch after start need the callback. The job
  // captures the state and not the Updater, which may be moved while the job runs.
  auto answer = std::make_shared<std::function<void(Result<json>)>>(std::move(done));
  Status started = work_->start([state = state_, answer](const std::stop_token& stop) {
    // Leftovers of an interrupted update go now, unless an update is being installed.
    if (auto lock = UpdateLock::take(state->place.executable.parent_path())) (void)settle_update(state->place);
    // Overwritten by each endpoint that fails, so the caller hears only of the last one tried.
    std::string last_error = "The update manifest could not be read.";
    // Endpoints are tried in order; the first that answers with a valid manifest decides.
    for (const std::string& endpoint : state->endpoints) {
      // Fresh for each endpoint, so a partial answer from one that failed cannot run into the
      // next.
      std::string body;
      Status fetched = fetch(
          *state, endpoint, kMaxManifest, "the update manifest",
          [&](std::string_view piece) {
            body.append(piece);
            return Status{};
          },
          stop);
      if (!fetched) {
        last_error = fetched.error();
        continue;
      }
      auto offered = read_manifest(body, state->current, platform_key());
      if (!offered) {
        last_error = offered.error();
        continue;
      }
      {
        // The scope releases the mutex before the callback runs; a callback that calls installed
        // or download_and_install would otherwise lock it twice.
        std::lock_guard lock(state->mutex);
        // An empty result is stored too, so a check that finds nothing newer withdraws an earlier
        // offer.
        state->offer = *offered;
      }
      return (*answer)(*offered ? offer_json(**offered) : json(nullptr));
    }
    (*answer)(fail(last_error));
  });
  if (!started) (*answer)(fail("The updater could not start: " + started.error()));
}

namespace {

// The order matters: refusals come before any file is touched, and the lock is held before
// leftovers are settled and the new archive file is created.
Status install(Updater::State& state, const Offer& offer, const std::stop_token& stop) {
  DW_TRY(refuse_package_managed(state.place));
  DW_TRY(refuse_unwritable(state.place));
  // Held until the function returns, which keeps a check running meanwhile from settling the files
  // in use. Declared before the archive, it is also released after it.
  DW_ASSIGN_OR_RETURN(UpdateLock lock, UpdateLock::take(state.place.executable.parent_path()));
  DW_TRY(settle_update(state.place));
  DW_ASSIGN_OR_RETURN(files::Replacement archive, create_update_file(state.place.executable.parent_path()));
  DW_TRY(fetch(
      state, offer.url, kMaxArchive, "the update",
      [&](std::string_view piece) -> Status {
        if (Status written = archive.append(piece); !written)
          return fail("Could not write the update: " + written.error());
        return {};
      },
      stop));
  // A stop that arrives after the last byte need not fail the fetch, so it is looked at once more.
  // Past this point the token is no longer consulted.
  if (stop.stop_requested()) return fail("The update was stopped: Dayweaver is closing.");
  // Verification and unpacking are given the same open descriptor, so both work on the file that
  // was just written, whatever happens to its path.
  DW_TRY(verify_signature(state.public_key, offer.signature, archive.fd(), offer.version));
  DW_TRY(install_archive(archive.fd(), state.place, [&]() -> Status {
    return state.before_install ? state.before_install(offer.version) : Status{};
  }));
  // Locked only now, so installed can answer during a long download.
  std::lock_guard guard(state.mutex);
  state.installed = true;
  return {};
}

}  // namespace

void Updater::download_and_install(std::function<void(Status)> done) const {
  // The job gets its own copy, so a check that finishes meanwhile cannot change what is being
  // installed.
  std::optional<Offer> offer;
  {
    std::lock_guard lock(state_->mutex);
    offer = state_->offer;
  }
  if (!offer) return done(fail("There is no update to install. Check for updates first."));
  if (Status ready = prepare_https(); !ready) return done(ready);
  if (Status ready = prepare_signatures(); !ready) return done(ready);
  auto answer = std::make_shared<std::function<void(Status)>>(std::move(done));
  Status started = work_->start([state = state_, offer = std::move(*offer), answer](const std::stop_token& stop) {
    (*answer)(install(*state, offer, stop));
  });
  if (!started) (*answer)(fail("The updater could not start: " + started.error()));
}

bool Updater::installed() const {
  std::lock_guard lock(state_->mutex);
  return state_->installed;
}

}  // namespace dayweaver::shell
