#include "plan/records.h"

namespace dayweaver::plan {
namespace {

template <class T>
ordered_json nullable(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

std::string describe(const json& value) {
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number_float()) return "a number with a fraction or exponent";
  if (value.is_number()) return "an integer beyond 64 bits";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "null";
}

Status read_text(const json& patch, const char* key, std::optional<std::string>& out) {
  auto it = patch.find(key);
  if (it == patch.end() || it->is_null()) return {};
  if (!it->is_string()) return fail(std::string("`") + key + "` must be a string, not " + describe(*it));
  out = it->get<std::string>();
  return {};
}

Status read_clearable(const json& patch, const char* key, TaskPatch::Clearable& out) {
  auto it = patch.find(key);
  if (it == patch.end()) return {};
  if (it->is_null()) {
    out.emplace(std::nullopt);
    return {};
  }
  auto value = strict_i64(*it);
  if (!value) return fail(std::string("`") + key + "` must be a 64-bit integer or null, not " + describe(*it));
  out.emplace(*value);
  return {};
}

}  // namespace

Result<TaskPatch> task_patch_from_json(const json& value) {
  if (!value.is_object()) return fail("expected an object, not " + describe(value));
  TaskPatch patch;
  DW_TRY(read_text(value, "title", patch.title));
  DW_TRY(read_text(value, "notes", patch.notes));
  DW_TRY(read_text(value, "status", patch.status));
  DW_TRY(read_text(value, "priority", patch.priority));
  DW_TRY(read_text(value, "bucket", patch.bucket));
  DW_TRY(read_text(value, "project", patch.project));
  DW_TRY(read_clearable(value, "estimate_minutes", patch.estimate_minutes));
  DW_TRY(read_clearable(value, "due_at", patch.due_at));
  DW_TRY(read_clearable(value, "remind_at", patch.remind_at));
  if (auto it = value.find("sort_order"); it != value.end() && !it->is_null()) {
    if (!it->is_number()) return fail("`sort_order` must be a number, not " + describe(*it));
    patch.sort_order = it->get<double>();
  }
  return patch;
}

ordered_json to_json(const TaskFile& file) {
  ordered_json j;
  j["id"] = file.id;
  j["path"] = file.path;
  j["name"] = file.name;
  j["added_at"] = file.added_at;
  j["exists"] = file.exists;
  return j;
}

ordered_json to_json(const TaskComment& comment) {
  ordered_json j;
  j["id"] = comment.id;
  j["body"] = comment.body;
  j["created_at"] = comment.created_at;
  return j;
}

ordered_json to_json(const Task& task) {
  ordered_json j;
  j["id"] = task.id;
  j["title"] = task.title;
  j["notes"] = task.notes;
  j["status"] = task.status;
  j["priority"] = task.priority;
  j["bucket"] = task.bucket;
  j["project"] = task.project;
  j["estimate_minutes"] = nullable(task.estimate_minutes);
  j["tracked_seconds"] = task.tracked_seconds;
  j["timer_started_at"] = nullable(task.timer_started_at);
  j["due_at"] = nullable(task.due_at);
  j["sort_order"] = task.sort_order;
  j["created_at"] = task.created_at;
  j["updated_at"] = task.updated_at;
  j["completed_at"] = nullable(task.completed_at);
  j["remind_at"] = nullable(task.remind_at);
  j["routine_id"] = nullable(task.routine_id);
  j["files"] = to_json(task.files);
  j["comments"] = to_json(task.comments);
  return j;
}

ordered_json to_json(const QuickNote& note) {
  ordered_json j;
  j["id"] = note.id;
  j["body"] = note.body;
  j["created_at"] = note.created_at;
  j["done_at"] = nullable(note.done_at);
  return j;
}

ordered_json to_json(const Activity& activity) {
  ordered_json j;
  j["id"] = activity.id;
  j["at"] = activity.at;
  j["task_id"] = nullable(activity.task_id);
  j["summary"] = activity.summary;
  return j;
}

}  // namespace dayweaver::plan
