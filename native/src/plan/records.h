#pragma once
// The plan's records as they cross the bridge and reach the MCP tools.
// Each record's JSON form has its keys in a fixed order, with absent optional values as null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace dayweaver::plan {

struct TaskFile {
  int64_t id = 0;
  std::string path;  // as given when attached
  std::string name;  // last component of `path`
  int64_t added_at = 0;
  bool exists = false;  // not stored: whether the file system reports metadata for `path` now
};

struct TaskComment {
  int64_t id = 0;
  std::string body;
  int64_t created_at = 0;
};

struct Task {
  int64_t id = 0;
  std::string title;
  std::string notes;
  std::string status = "todo";
  std::string priority = "normal";
  std::string bucket = "today";
  std::string project;
  std::optional<int64_t> estimate_minutes;
  int64_t tracked_seconds = 0;
  std::optional<int64_t> timer_started_at;
  std::optional<int64_t> due_at;
  double sort_order = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> completed_at;
  std::optional<int64_t> remind_at;
  std::optional<int64_t> routine_id;
  std::vector<TaskFile> files;        // oldest first
  std::vector<TaskComment> comments;  // oldest first
};

struct QuickNote {
  int64_t id = 0;
  std::string body;
  int64_t created_at = 0;
  std::optional<int64_t> done_at;
};

struct Activity {
  int64_t id = 0;
  int64_t at = 0;
  std::optional<int64_t> task_id;
  std::string summary;
};

// One finished run of time on a task: [started_at, ended_at).
struct TimeEntry {
  int64_t id = 0;
  int64_t task_id = 0;
  int64_t started_at = 0;
  int64_t ended_at = 0;
};

// A task with its time entries, newest first: what the time card shows, and what every
// change to the entries answers.
struct TaskTime {
  Task task;
  std::vector<TimeEntry> entries;
};

// A change to some fields of a task. A missing text key (or null) leaves the field as it is.
// The three clearable fields distinguish "unchanged" (outer nullopt) from "clear" (inner nullopt).
struct TaskPatch {
  using Clearable = std::optional<std::optional<int64_t>>;
  std::optional<std::string> title{};
  std::optional<std::string> notes{};
  std::optional<std::string> status{};
  std::optional<std::string> priority{};
  std::optional<std::string> bucket{};
  std::optional<std::string> project{};
  Clearable estimate_minutes{};
  Clearable due_at{};
  Clearable remind_at{};
  std::optional<double> sort_order{};
};

// Reads a patch object; unknown keys are ignored. Any value of the wrong type makes the whole
// patch invalid (nothing of it is applied); the error says which key and why.
Result<TaskPatch> task_patch_from_json(const json& value);

ordered_json to_json(const TaskFile& file);
ordered_json to_json(const TaskComment& comment);
ordered_json to_json(const Task& task);
ordered_json to_json(const QuickNote& note);
ordered_json to_json(const Activity& activity);
ordered_json to_json(const TimeEntry& entry);
ordered_json to_json(const TaskTime& time);

template <class T>
ordered_json to_json(const std::vector<T>& items) {
  ordered_json array = ordered_json::array();
  for (const auto& item : items) array.push_back(to_json(item));
  return array;
}

}  // namespace dayweaver::plan
