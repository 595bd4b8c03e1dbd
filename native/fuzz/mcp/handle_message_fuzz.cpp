// Feeds arbitrary bytes to the MCP dispatcher as received lines, split and checked the way the
// server loop does, against an in-memory plan emptied before each input so that a finding
// replays on its own; several lines let one input create a task and then change it.
// Any crash, sanitizer report or exception escaping handle_message is a finding.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mcp/mcp.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "support/local_time.h"
#include "support/text.h"

namespace {

// One connection for the whole run keeps its prepared statements; only the rows go.
dayweaver::sql::Connection& plan_db() {
  static dayweaver::sql::Connection db = [] {
    auto opened = dayweaver::plan::open_connection(":memory:");
    if (!opened || !dayweaver::plan::initialize(*opened) || !dayweaver::routines::initialize(*opened)) std::abort();
    return std::move(*opened);
  }();
  return db;
}

constexpr const char* kEmptyThePlan =
    "DELETE FROM tasks; DELETE FROM task_files; DELETE FROM task_comments; DELETE FROM quick_notes; "
    "DELETE FROM plan_activity; DELETE FROM time_entries; DELETE FROM routines; DELETE FROM plan_meta; "
    "DELETE FROM sqlite_sequence;";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with clock changes, so dates in gaps and overlaps are reachable.
  setenv("TZ", "Europe/Berlin", 1);
  dayweaver::local_time::reload_zone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dayweaver;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  sql::Connection& db = plan_db();
  if (!db.execute(kEmptyThePlan)) std::abort();
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (text::trim(line).empty()) continue;
    std::string out;
    mcp::Client client;
    if (!mcp::handle_message(db, client, line, out)) continue;
    // A reply is one line of the JSON library's own text (but for an id that is a double,
    // which goes back as it was written), and a tool's text is its structured content,
    // indented.
    if (out.find('\n') != std::string::npos) std::abort();
    json reply = json::parse(out);
    if (!reply["id"].is_number_float() && out != reply.dump()) std::abort();
    if (auto result = reply.find("result"); result != reply.end() && result->contains("structuredContent")) {
      if ((*result)["content"][0]["text"] != (*result)["structuredContent"].dump(2)) std::abort();
    }
  }
  // Whatever the calls, no stored text is past its cap.
  auto statement = db.prepare(
      "SELECT (SELECT count(*) FROM tasks WHERE length(title) > ?1 OR length(project) > ?2 OR length(notes) > ?3) + "
      "(SELECT count(*) FROM task_comments WHERE length(body) > ?4) + "
      "(SELECT count(*) FROM quick_notes WHERE length(body) > ?5) + "
      "(SELECT count(*) FROM tasks WHERE estimate_minutes < 0)");
  if (!statement) std::abort();
  statement->bind(1, static_cast<int64_t>(plan::kMaxTitleChars))
      .bind(2, static_cast<int64_t>(plan::kMaxProjectChars))
      .bind(3, static_cast<int64_t>(plan::kMaxNotesChars))
      .bind(4, static_cast<int64_t>(plan::kMaxCommentChars))
      .bind(5, static_cast<int64_t>(plan::kMaxNoteChars));
  if (!statement->one() || sqlite3_column_int64(statement->handle(), 0) != 0) std::abort();
  return 0;
}
