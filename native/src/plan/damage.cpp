// The damaged-plan marker and the way back from a damaged plan.
#include "plan/damage.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/clock.h"
#include "support/files.h"
#include "support/local_time.h"

namespace dayweaver::plan {
namespace {

namespace fs = std::filesystem;

// Added after the whole file name, so the marker shares the plan file's prefix and the glob in
// way_back() moves it aside too. A marker left behind would keep the restored plan refusing
// writes.
constexpr std::string_view kMarkerSuffix = ".damaged";

// A path as one shell word: in single quotes, with each single quote written as '\''.
std::string shell_word(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quoted string, adds an escaped quote and opens a new string, so it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

fs::path plan_path_of(sql::Connection& db) {
  // SQLite can return null here, which must not reach the path constructor; the path is then
  // empty.
  const char* file = sqlite3_db_filename(db.handle(), "main");
  return fs::path(file ? file : "");
}

std::optional<std::string> marked_problem(const fs::path& db_path) {
  std::ifstream in(damage_marker(db_path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string problem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!problem.empty() && (problem.back() == '\n' || problem.back() == '\r')) problem.pop_back();
  // The marker's presence is what counts, not its text: one holding just a newline still reports
  // damage, under this general wording.
  return problem.empty() ? std::string("damage was found") : problem;
}

}  // namespace

std::filesystem::path damage_marker(const std::filesystem::path& db_path) {
  // Appends to the full name; replace_extension would turn dayweaver.sqlite into
  // dayweaver.damaged.
  return fs::path(db_path.string() + std::string(kMarkerSuffix));
}

void mark_damaged(const std::filesystem::path& db_path, std::string_view problem) {
  // Replaced in one step: a reader never sees half a problem.
  (void)files::replace_file(damage_marker(db_path), std::string(problem) + "\n");
}

void clear_damage_mark(const std::filesystem::path& db_path) {
  // With an error code, remove() reports failure without throwing. A marker that stays keeps
  // writes refused.
  std::error_code ignored;
  fs::remove(damage_marker(db_path), ignored);
}

// The first two messages must match in full, so pass the error as SQLite gave it: a prefix such as
// "Couldn't save: " would hide the damage. The schema message is matched by its start because
// details follow it.
bool is_damage_error(std::string_view error) {
  // Errors travel as SQLite's own texts: these are the messages of SQLITE_CORRUPT (with the
  // schema's own variant) and SQLITE_NOTADB.
  return error == sql::error_text(SQLITE_CORRUPT) || error == sql::error_text(SQLITE_NOTADB) ||
         error.starts_with("malformed database schema");
}

// The steps are chained with &&, so a failed mkdir or mv stops the command before cp can put a
// snapshot over the damaged file. The cd comes first because the later names, except the
// snapshot's path, are relative to the plan's folder.
std::string way_back(const std::filesystem::path& db_path, const std::optional<std::filesystem::path>& snapshot,
                     int64_t now) {
  const auto local = local_time::local_datetime(now);
  char time[16];
  // At 09:05:03 this gives "-090503"; the seconds keep apart folders made on the same day.
  std::snprintf(time, sizeof time, "-%02d%02d%02d", local.hour, local.minute, local.second);
  const std::string aside = "damaged-" + local.date.iso() + time;
  const std::string name = db_path.filename().string();
  // The file's name is quoted and its companions (-wal, -shm, the marker) follow it by glob.
  std::string command = "cd " + shell_word(db_path.parent_path().string()) + " && mkdir " + shell_word(aside) +
                        " && mv " + shell_word(name) + "* " + shell_word(aside) + "/";
  if (snapshot) {
    return "The newest good snapshot is " + snapshot->string() +
           ". To go back to it (the damaged file is kept aside), quit Dayweaver and any AI client using it, "
           "then run in a terminal:\n\n" +
           command + " && cp " + shell_word(snapshot->string()) + " " + shell_word(name);
  }
  return "There is no good snapshot to go back to. The damaged file is " + db_path.string() +
         ". To start afresh without losing it, quit Dayweaver and any AI client using it, then run in a "
         "terminal (the file is moved aside into " +
         (db_path.parent_path() / aside).string() + "):\n\n" + command;
}

std::string damage_refusal(const std::filesystem::path& db_path, std::string_view problem, int64_t now) {
  return "Dayweaver can't save changes: the plan file " + db_path.string() + " is damaged (" + std::string(problem) +
         "), and saving stopped so that nothing more is lost. " + way_back(db_path, newest_good_snapshot(db_path), now);
}

// Reads the marker from disk on each call, so a mark left or removed by another process counts
// from the next write on.
Status refuse_if_damaged(sql::Connection& db) {
  const fs::path db_path = plan_path_of(db);
  if (auto problem = marked_problem(db_path)) return fail(damage_refusal(db_path, *problem, now_ts()));
  return {};
}

// Other errors, such as a busy database, leave no marker. The error text becomes the problem
// quoted in later refusals.
void note_failure(sql::Connection& db, std::string_view error) {
  if (is_damage_error(error)) mark_damaged(plan_path_of(db), error);
}

}  // namespace dayweaver::plan
