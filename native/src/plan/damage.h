#pragma once
// A damaged plan, known to every mode: the window's check, and SQLite reporting the file
// corrupt on any connection, leave a marker beside the plan file ("dayweaver.sqlite.damaged",
// holding the problem found). From then on every mode refuses writes with the same
// explanation and the way back; reads go on where they can. The window's check removes the
// marker once it finds the plan sound again (after it was put back from a snapshot).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"
#include "support/sqlite.h"

namespace dayweaver::plan {

// The marker beside the plan file at `db_path`.
std::filesystem::path damage_marker(const std::filesystem::path& db_path);

// Leaves the marker, naming `problem`. Best effort: a marker that cannot be written leaves this
// process refusing all the same.
void mark_damaged(const std::filesystem::path& db_path, std::string_view problem);
void clear_damage_mark(const std::filesystem::path& db_path);

// Whether `error` is SQLite saying the file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
bool is_damage_error(std::string_view error);

// The newest snapshot of the plan at `db_path` that passes its own quick check, if any.
std::optional<std::filesystem::path> newest_good_snapshot(const std::filesystem::path& db_path);

// How to get back to a working plan, as commands to run in a terminal once Dayweaver has quit:
// the damaged file (with its companions and the marker) is moved aside into a folder named by
// the local time of `now`, never deleted, and the snapshot, when there is one, copied into its
// place. Without one, the text says where the damaged file is and how to start afresh.
std::string way_back(const std::filesystem::path& db_path, const std::optional<std::filesystem::path>& snapshot,
                     int64_t now);

// The answer to a write once damage is known: the problem and the way back.
std::string damage_refusal(const std::filesystem::path& db_path, std::string_view problem, int64_t now);

// For every write of every mode, before it is made: fails with damage_refusal() when the
// plan of `db` is marked damaged.
Status refuse_if_damaged(sql::Connection& db);

// After an operation that failed with `error`: when SQLite said the plan is damaged, leaves
// the marker, so that the following writes of every mode are refused.
void note_failure(sql::Connection& db, std::string_view error);

}  // namespace dayweaver::plan
