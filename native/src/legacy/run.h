#pragma once
// One import run's shared state and the per-section imports. Internal to legacy/.

#include <cstdint>
#include <filesystem>

#include "legacy/legacy.h"

namespace dayweaver::legacy::detail {

struct Run {
  sql::Connection& db;
  const std::filesystem::path& workspace;
  int64_t now;           // the time of the run, taken once
  double sort_base = 0;  // every imported task and event takes the next value
  ImportSummary summary{};
};

// Each imports one element and adds to the summary; only database failures are errors.
Status import_task(Run& run, const json& task);
Status import_file(Run& run, const json& file);
Status import_event(Run& run, const json& event);
Status import_note(Run& run, const json& note);
Status import_routine(Run& run, const json& routine);

}  // namespace dayweaver::legacy::detail
