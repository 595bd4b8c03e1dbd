// Syncing on and off, and what the last look at the folder found, kept in the plan so that the
// window, its runner and an MCP server on the same plan agree.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "plan/plan.h"
#include "support/files.h"
#include "sync/state.h"
#include "sync/sync.h"

namespace dayweaver::sync {
namespace {

namespace fs = std::filesystem;

// The words for a computer's files that could not be read, as the card shows them.
std::string unreadable_words(size_t count, const std::string& name) {
  return std::to_string(count) + (count == 1 ? " file from " : " files from ") + name + " could not be read";
}

// The file in the shared folder that says which plan the folder keeps: written once, by the
// first computer to sync through it, and never rewritten.
constexpr std::string_view kPlanMarker = "plan.json";

// Which rows the plan holds, as a fingerprint: every shared table's row ids with when each row
// was made and its words (a title, a body). Two copies of one plan file agree on it; a plan grown
// apart does not. Bucket moves and timers leave it as it is, so a week's rollover on one copy
// does not set them apart.
Result<std::string> rows_fingerprint(Connection& db) {
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  auto mix = [&hash](std::string_view text) {
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  };
  for (const std::string& table : detail::synced_tables()) {
    const auto& columns = plan::columns_of(db, table);
    auto made = std::find_if(columns.begin(), columns.end(), [](const std::string& column) {
      return column == "created_at" || column == "added_at" || column == "at" || column == "started_at";
    });
    auto words = std::find_if(columns.begin(), columns.end(), [](const std::string& column) {
      return column == "title" || column == "body" || column == "summary" || column == "name";
    });
    const std::string when = made == columns.end() ? "0" : detail::identifier(*made);
    const std::string text = words == columns.end() ? "''" : detail::identifier(*words);
    std::string query = "SELECT rowid AS id, ";
    query.append(when).append(" AS made, ").append(text).append(" AS words FROM ");
    query.append(detail::identifier(table)).append(" ORDER BY rowid");
    DW_ASSIGN_OR_RETURN(auto rows, db.prepare(query));
    mix(table);
    DW_TRY(rows.each([&](sql::Row& row) {
      mix(std::to_string(row.i64("id")) + ":" + std::to_string(row.opt_i64("made").value_or(0)) + ":");
      mix(row.text("words"));
      mix(";");
    }));
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(hex);
}

// Joining a folder is safe only for a copy of the plan it keeps: the others' change files say
// what changed since, not what was there, and a plan of its own would take rows' ids the others
// use for different rows. A computer that has synced through the folder before is a member.
Status check_same_plan(Connection& db, const fs::path& folder) {
  std::error_code error;
  if (auto me = detail::state_value(db, "computer"); me && fs::is_directory(folder / *me, error)) return {};
  DW_ASSIGN_OR_RETURN(const std::string mine, rows_fingerprint(db));
  const fs::path marker = folder / kPlanMarker;
  if (!fs::exists(marker, error)) {
    DW_ASSIGN_OR_RETURN(auto file, files::Replacement::create(folder, ".writing-", 0644));
    DW_TRY(file.append(json{{"version", 1}, {"rows", mine}}.dump() + "\n"));
    return file.commit(marker, std::nullopt);
  }
  DW_ASSIGN_OR_RETURN(files::Fd fd, files::open(marker, O_RDONLY));
  DW_ASSIGN_OR_RETURN(const std::string text, files::read_all(fd.get()));
  const json kept = json::parse(text, nullptr, false);
  if (kept.is_object() && kept.value("rows", std::string()) == mine) return {};
  return fail(
      "This folder keeps a plan that this computer's plan did not start from. To share it, start "
      "from a copy of the other computer's plan file, or choose an empty folder.");
}

}  // namespace

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "This computer";
  std::string text(name);
  if (auto dot = text.find('.'); dot != std::string::npos) text.resize(dot);
  return text;
}

std::optional<fs::path> sync_folder(Connection& db) {
  auto folder = detail::state_value(db, "folder");
  if (!folder || folder->empty()) return std::nullopt;
  return fs::path(*folder);
}

Status start_syncing(Connection& db, const fs::path& folder) {
  std::error_code error;
  if (!folder.is_absolute() || !fs::is_directory(folder, error)) return fail("Choose a folder that exists.");
  DW_TRY(check_same_plan(db, folder));
  DW_TRY(detail::set_state(db, "folder", folder.string()));
  return detail::set_state(db, "report", "{}");
}

Status stop_syncing(Connection& db) {
  DW_TRY(detail::set_state(db, "folder", ""));
  return detail::set_state(db, "report", "{}");
}

Result<bool> look(Connection& db, int64_t now_ms) {
  auto folder = sync_folder(db);
  if (!folder) return false;
  DW_ASSIGN_OR_RETURN(auto report, sync_with_folder(db, *folder, host_name(), now_ms));
  json kept{{"problem", report.problem ? json(*report.problem) : json()}};
  json others = json::object();
  for (const FolderReport::Other& other : report.others) {
    others[other.id] = json{{"in_step", other.in_step}, {"unreadable", other.unreadable}};
  }
  kept["others"] = std::move(others);
  // Kept only when it differs: an idle look every few seconds writes nothing.
  if (const std::string text = kept.dump(); detail::state_value(db, "report") != text) {
    DW_TRY(detail::set_state(db, "report", text));
  }
  return report.merged;
}

Result<ordered_json> sync_status(Connection& db) {
  auto folder = sync_folder(db);
  ordered_json status{{"on", folder.has_value()},
                      {"folder", folder ? ordered_json(folder->string()) : ordered_json()},
                      {"name", detail::state_value(db, "name").value_or(host_name())}};
  const json report = json::parse(detail::state_value(db, "report").value_or("{}"), nullptr, false);
  const json others = report.is_object() ? report.value("others", json::object()) : json::object();
  ordered_json computers = ordered_json::array();
  size_t in_step = 0;
  std::optional<std::string> trouble;
  DW_ASSIGN_OR_RETURN(auto statement, db.prepare("SELECT id, name, wrote_at FROM sync_computers ORDER BY name, id"));
  DW_TRY(statement.each([&](sql::Row& row) {
    const std::string id = row.text("id");
    const std::string name = row.text("name");
    const json seen = others.value(id, json::object());
    const bool step = seen.value("in_step", false);
    const size_t unreadable = seen.contains("unreadable") ? seen["unreadable"].size() : 0;
    in_step += step ? 1 : 0;
    if (unreadable > 0 && !trouble) trouble = unreadable_words(unreadable, name);
    computers.push_back(ordered_json{
        {"name", name},
        {"wrote_at", row.i64("wrote_at")},
        {"in_step", step},
        {"unreadable", unreadable > 0 ? ordered_json(unreadable_words(unreadable, name)) : ordered_json()}});
  }));
  status["computers"] = std::move(computers);
  const auto problem = report.is_object() && report.value("problem", json()).is_string()
                           ? std::optional<std::string>(report["problem"].get<std::string>())
                           : std::nullopt;
  std::string line;
  if (!folder) {
    line = "";
  } else if (problem) {
    line = "Syncing paused: the folder is not there";
  } else if (trouble) {
    line = *trouble;
  } else if (status["computers"].empty()) {
    line = "Waiting for your other computers";
  } else if (in_step == status["computers"].size()) {
    line = "In step with " + std::to_string(in_step) + (in_step == 1 ? " other computer" : " other computers");
  } else {
    line = "Catching up with your other computers";
  }
  status["problem"] = problem ? ordered_json(*problem) : ordered_json();
  status["line"] = line;
  return status;
}

}  // namespace dayweaver::sync
