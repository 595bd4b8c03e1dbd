#include "shell/updater.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <thread>

namespace dayweaver::shell {
namespace {

// A manifest is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxManifest = 1 << 20;

bool numeric(std::string_view part) {
  return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<long long> number(std::string_view part) {
  // Semantic versioning forbids leading zeros in numeric parts.
  if (!numeric(part) || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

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

size_t collect(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  if (body->size() + size * count > kMaxManifest) return 0;  // ends the transfer with an error
  body->append(data, size * count);
  return size * count;
}

Result<std::string> fetch(const std::string& url) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("The update check could not start.");
  std::string body;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // HTTPS only, redirects included.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxManifest));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Dayweaver updater");
  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return fail(std::string("Could not fetch the update manifest: ") + (error[0] ? error : curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return fail("Could not fetch the update manifest: the server answered " + std::to_string(status) + ".");
  return body;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") != std::string_view::npos) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  Version version;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") != std::string_view::npos) return std::nullopt;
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
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release ranks above its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const std::string &x = a.pre[i], &y = b.pre[i];
    if (x == y) continue;
    const bool xn = numeric(x), yn = numeric(y);
    if (xn && yn) return x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : (x < y ? -1 : 1);
    if (xn != yn) return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    return x < y ? -1 : 1;
  }
  return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}

Result<json> read_manifest(std::string_view text, const Version& current, std::string_view platform) {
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
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string()) {
      return fail("The update manifest's entry for " + key + " lacks its url or signature.");
    }
    if (!entry["url"].get<std::string>().starts_with("https://")) {
      return fail("The update manifest's entry for " + key + " is not an https address.");
    }
  }
  if (compare_versions(*offered, current) <= 0 || !platforms->contains(std::string(platform))) return json(nullptr);
  std::string shown = version_text->get<std::string>();
  if (shown.starts_with('v')) shown.erase(0, 1);
  return json{{"version", shown},
              {"notes", manifest.value("notes", json("")).is_string() ? manifest.value("notes", std::string()) : ""},
              {"date", manifest.value("pub_date", json(nullptr))}};
}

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

Result<Updater> Updater::create(const json& settings, std::string_view current_version) {
  if (!settings.is_object()) return fail("The updater settings are not an object.");
  // libcurl's global set-up is not thread-safe: do it here, on the main thread, once.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail("The updater could not start its HTTP client.");
  Updater updater;
  auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty()) return fail("The updater has no endpoints.");
  for (const json& endpoint : *endpoints) {
    if (!endpoint.is_string() || !endpoint.get<std::string>().starts_with("https://")) {
      return fail("The updater's endpoints must be https addresses.");
    }
    updater.endpoints_.push_back(endpoint.get<std::string>());
  }
  auto key = settings.find("pubkey");
  if (key == settings.end() || !key->is_string() || key->get<std::string>().empty()) return fail("The updater has no public key.");
  auto current = parse_version(current_version);
  if (!current) return fail("The application's version is not a semantic version.");
  updater.current_ = *current;
  return updater;
}

void Updater::check(std::function<void(Result<json>)> done) const {
  std::thread([endpoints = endpoints_, current = current_, done = std::move(done)] {
    std::string last_error = "The update manifest could not be read.";
    // Endpoints are tried in order; the first that answers with a valid manifest decides.
    for (const std::string& endpoint : endpoints) {
      auto body = fetch(endpoint);
      if (!body) {
        last_error = body.error();
        continue;
      }
      auto offered = read_manifest(*body, current, platform_key());
      if (offered) return done(std::move(offered));
      last_error = offered.error();
    }
    done(fail(last_error));
  }).detach();
}

}  // namespace dayweaver::shell
