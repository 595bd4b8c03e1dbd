#pragma once
// One import run: its shared state, the per-section imports and what they share. Internal to
// legacy/.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/legacy.h"

namespace dayweaver::legacy::detail {

// A path written in the data file as a full path: absolute paths as they are, others appended
// piece by piece (split at '/' and '\\') to the workspace folder, "." pieces dropped and ".."
// taking back the piece before it. Nothing for a relative path that would leave the workspace,
// a path holding a NUL, and one longer than the plan keeps.
std::optional<std::string> resolve(const std::filesystem::path& workspace, std::string_view path);

// The run itself on an already parsed data file, inside the caller's transaction. Stops at the
// first database failure. Relative paths in the data are resolved against `workspace`.
Result<ImportSummary> import_into(sql::Connection& db, const json& data, const std::filesystem::path& workspace,
                                  int64_t now);

struct Run {
  sql::Connection& db;
  const std::filesystem::path& workspace;
  int64_t now;           // the time of the run, taken once
  double sort_base = 0;  // every imported task and event takes the next value
  ImportSummary summary{};
};

// One section of the data file: the elements of a parsed array, or the texts of the elements,
// each parsed only when the run reaches it, so a large file never sits in memory as a whole tree.
struct Section {
  const json* array = nullptr;
  const std::vector<std::string_view>* texts = nullptr;

  template <class Visit>
  Status each(bool backwards, Visit&& visit) const {
    if (array != nullptr) {
      const size_t n = array->size();
      for (size_t i = 0; i < n; ++i) DW_TRY(visit((*array)[backwards ? n - 1 - i : i]));
    } else if (texts != nullptr) {
      const size_t n = texts->size();
      for (size_t i = 0; i < n; ++i) DW_TRY(visit(json::parse((*texts)[backwards ? n - 1 - i : i])));
    }
    return {};
  }
};

struct Sections {
  Section tasks, files, events, dumps, routines;
};

// Where each section's elements sit in the text of a data file; `text` must be valid JSON.
// A section that is missing or not an array has no elements. As when the text is parsed whole,
// the last of repeated keys counts.
struct Layout {
  std::vector<std::string_view> tasks, files, events, dumps, routines;
};
Layout layout_of(std::string_view text);

// The whole run over the sections, without the transaction (import_into's contract).
Result<ImportSummary> run_sections(sql::Connection& db, const Sections& sections,
                                   const std::filesystem::path& workspace, int64_t now);

// Each imports one element and adds to the summary; only database failures are errors.
Status import_task(Run& run, const json& task);
Status import_file(Run& run, const json& file);
Status import_event(Run& run, const json& event);
Status import_note(Run& run, const json& note);
Status import_routine(Run& run, const json& routine);

}  // namespace dayweaver::legacy::detail
