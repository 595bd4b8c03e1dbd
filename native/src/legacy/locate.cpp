// Finding the older organizer's data file, the paths it names, and the JSON forms of the records.
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "legacy/legacy.h"
#include "legacy/run.h"
#include "plan/plan.h"
#include "support/paths.h"
#include "support/text.h"

namespace dayweaver::legacy {
namespace fs = std::filesystem;
namespace {

// A variable that is set, non-empty and valid UTF-8, used as it is (not trimmed).
std::optional<std::string> usable_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> config_folder(const Result<fs::path>& home) {
  if (auto dir = usable_env("DAYWEAVER_CONFIG_DIR")) return fs::path(*dir);
  if (auto dir = usable_env("BRENIK_CONFIG_DIR")) return fs::path(*dir);
  if (!home) return std::nullopt;
  std::error_code error;
  if (fs::is_directory(*home / ".brenik-workspace-organizer", error)) return *home / ".brenik-workspace-organizer";
  return *home / ".dayweaver";
}

// The "workspacePath" of the configuration file; every problem just means there is none.
std::optional<fs::path> configured_workspace(const fs::path& config_dir) {
  std::ifstream in(config_dir / "config.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !text::is_valid_utf8(contents)) return std::nullopt;
  json config = json::parse(contents, nullptr, /*allow_exceptions=*/false);
  if (!config.is_object()) return std::nullopt;
  auto found = config.find("workspacePath");
  if (found == config.end() || !found->is_string()) return std::nullopt;
  return fs::path(found->get<std::string>());
}

}  // namespace

std::optional<fs::path> find_database() {
  const auto home = home_folder();
  std::vector<fs::path> workspaces;
  if (auto config_dir = config_folder(home)) {
    if (auto configured = configured_workspace(*config_dir)) workspaces.push_back(*configured);
  }
  if (home) workspaces.push_back(*home / "Documents" / "Dayweaver Workspace");
  for (const fs::path& workspace : workspaces) {
    fs::path candidate = workspace / "metadata" / "workspace-db.json";
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<int64_t> imported_at(sql::Connection& db) {
  auto value = plan::meta_value(db, kImportedAtKey);
  if (!value || !*value) return std::nullopt;
  std::string_view digits = **value;
  // from_chars takes a "-" but not a "+"; a "+" must be followed by the digits themselves.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  }
  int64_t parsed = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return parsed;
}

namespace detail {

std::optional<std::string> resolve(const fs::path& workspace, std::string_view path) {
  if (!is_whole_path(path)) return std::nullopt;
  if (!path.empty() && path.front() == '/') {
    if (path.size() > plan::kMaxPathBytes) return std::nullopt;
    return text::lossy_utf8(path);
  }
  // A data file is not trusted to point outside its own workspace: "." pieces go, ".." takes
  // back the piece before it, and one with nothing left to take back is refused.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    if (piece == "..") {
      if (pieces.empty()) return std::nullopt;
      pieces.pop_back();
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
    }
    start = end + 1;
  }
  fs::path full = workspace;
  for (std::string_view piece : pieces) full /= fs::path(std::string(piece));
  if (full.native().size() > plan::kMaxPathBytes) return std::nullopt;
  return text::lossy_utf8(full.native());
}

}  // namespace detail

ordered_json to_json(const DayweaverStatus& status) {
  ordered_json object = ordered_json::object();
  object["path"] = status.path ? ordered_json(*status.path) : ordered_json(nullptr);
  object["imported_at"] = status.imported_at ? ordered_json(*status.imported_at) : ordered_json(nullptr);
  return object;
}

ordered_json to_json(const ImportSummary& summary) {
  ordered_json object = ordered_json::object();
  object["tasks"] = summary.tasks;
  object["events"] = summary.events;
  object["notes"] = summary.notes;
  object["routines"] = summary.routines;
  object["files"] = summary.files;
  object["skipped"] = summary.skipped;
  return object;
}

}  // namespace dayweaver::legacy
