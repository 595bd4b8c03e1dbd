#pragma once
// Locating the older organizer's workspace and bringing its data file into the plan.
//
// The data file is only ever opened for reading: nothing here writes into the older workspace.
// An import runs in one write transaction on the caller's connection, so a failure part-way
// leaves the plan exactly as it was. Callers serialise use of the connection (AppState's lock).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::legacy {

// What the settings page shows about the older workspace.
struct DayweaverStatus {
  std::optional<std::string> path;     // the data file, when one was found (invalid UTF-8 replaced)
  std::optional<int64_t> imported_at;  // Unix seconds of the last successful import
};

// What one import brought over.
struct ImportSummary {
  uint64_t tasks = 0;
  uint64_t events = 0;
  uint64_t notes = 0;
  uint64_t routines = 0;
  uint64_t files = 0;    // file links newly added to tasks
  uint64_t skipped = 0;  // items already imported or unusable
};

ordered_json to_json(const DayweaverStatus& status);
ordered_json to_json(const ImportSummary& summary);

// The plan_meta key holding the time of the last successful import, as decimal text.
inline constexpr const char* kImportedAtKey = "dayweaver_imported_at";

// The older organizer's data file, if one is found through its configuration folder or the
// default workspace folder. Touches only the environment and the file system; never fails.
std::optional<std::filesystem::path> find_database();

// The stored time of the last import; absent when there is none or it cannot be read.
std::optional<int64_t> imported_at(sql::Connection& db);

// Reads the data file at `path` and imports it in one transaction, storing `now` as the time
// of the last import. Errors: the read or parse failure in the user's words, or the database's
// message (then nothing of the run stays).
Result<ImportSummary> import_database(sql::Connection& db, const std::filesystem::path& path, int64_t now);

// The same on text already read from `data_file`: parse it, then import it in one transaction.
Result<ImportSummary> import_text(sql::Connection& db, std::string_view text, const std::filesystem::path& data_file,
                                  int64_t now);

}  // namespace dayweaver::legacy
