/*
 * Turns the plan's records into JSON with a fixed key order, and reads a JSON patch into a
 * TaskPatch. Outgoing records go through one small builder that appends members in the order
 * written, with absent optionals as null; records that hold others convert those through the same
 * to_json overloads. Incoming patches are checked field by field for type only, and the first
 * wrong one ends the reading with an error naming its key. Nothing here touches the database or
 * checks a text's length or wording.
 */
#include "plan/records.h"

namespace dayweaver::plan {
namespace {

// Keeps the key in the output when there is no value, so a record has the same keys whatever it
// holds. Both branches are wrapped because the conditional needs a single type.
template <class T>
ordered_json nullable(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Builds an object whose keys are known to be distinct, appending members in order without
// the per-key lookup of operator[] (task lists run to thousands of records).
class ObjectBuilder {
 public:
  // The count only reserves space: a wrong one costs a reallocation or some spare room, not a
  // member. The object must be made first, since members_() needs it to hold an object already.
  explicit ObjectBuilder(size_t members) : object_(ordered_json::object()) { members_().reserve(members); }
  template <class V>
  ObjectBuilder& add(const char* key, V&& value) {
    members_().emplace_back(key, ordered_json(std::forward<V>(value)));
    return *this;
  }
  // Moves the object out, so a builder is used up after this call.
  ordered_json done() { return std::move(object_); }

 private:
  // The library's ordered object is built on a vector of key and value pairs; reaching that base
  // is what lets add() append without searching for the key.
  ordered_json::object_t::Container& members_() { return object_.get_ref<ordered_json::object_t&>(); }
  ordered_json object_;
};

// A missing key and null both leave `out` untouched, so null cannot clear a text; an empty string
// is passed on as a value.
Status read_text(const json& patch, const char* key, std::optional<std::string>& out) {
  auto it = patch.find(key);
  if (it == patch.end() || it->is_null()) return {};
  if (!it->is_string()) return fail(std::string("`") + key + "` must be a string, not " + json_kind(*it));
  out = it->get<std::string>();
  return {};
}

Status read_clearable(const json& patch, const char* key, TaskPatch::Clearable& out) {
  auto it = patch.find(key);
  if (it == patch.end()) return {};
  if (it->is_null()) {
    // Sets the outer optional with an empty inner one, meaning "clear". Assigning std::nullopt to
    // `out` would empty the outer one instead and read as "unchanged".
    out.emplace(std::nullopt);
    return {};
  }
  auto value = strict_i64(*it);
  if (!value) return fail(std::string("`") + key + "` must be a 64-bit integer or null, not " + json_kind(*it));
  out.emplace(*value);
  return {};
}

}  // namespace

Result<TaskPatch> task_patch_from_json(const json& value) {
  if (!value.is_object()) return fail("expected an object, not " + json_kind(value));
  // Filled locally and returned only once every field has passed, so a caller never sees a
  // half-read patch.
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
  // Null counts as missing here, since a sort order cannot be cleared. Integers are accepted as
  // well as fractions: 3 becomes 3.0.
  if (auto it = value.find("sort_order"); it != value.end() && !it->is_null()) {
    if (!it->is_number()) return fail("`sort_order` must be a number, not " + json_kind(*it));
    patch.sort_order = it->get<double>();
  }
  return patch;
}

ordered_json to_json(const TaskFile& file) {
  return ObjectBuilder(5)
      .add("id", file.id)
      .add("path", file.path)
      .add("name", file.name)
      .add("added_at", file.added_at)
      .add("exists", file.exists)
      .done();
}

ordered_json to_json(const TaskComment& comment) {
  return ObjectBuilder(3).add("id", comment.id).add("body", comment.body).add("created_at", comment.created_at).done();
}

// The order of these calls is the key order of the output. Files and comments go through the
// vector overload, so a task loaded without them shows empty arrays, not null.
ordered_json to_json(const Task& task) {
  return ObjectBuilder(19)
      .add("id", task.id)
      .add("title", task.title)
      .add("notes", task.notes)
      .add("status", task.status)
      .add("priority", task.priority)
      .add("bucket", task.bucket)
      .add("project", task.project)
      .add("estimate_minutes", nullable(task.estimate_minutes))
      .add("tracked_seconds", task.tracked_seconds)
      .add("timer_started_at", nullable(task.timer_started_at))
      .add("due_at", nullable(task.due_at))
      .add("sort_order", task.sort_order)
      .add("created_at", task.created_at)
      .add("updated_at", task.updated_at)
      .add("completed_at", nullable(task.completed_at))
      .add("remind_at", nullable(task.remind_at))
      .add("routine_id", nullable(task.routine_id))
      .add("files", to_json(task.files))
      .add("comments", to_json(task.comments))
      .done();
}

ordered_json to_json(const QuickNote& note) {
  return ObjectBuilder(4)
      .add("id", note.id)
      .add("body", note.body)
      .add("created_at", note.created_at)
      .add("done_at", nullable(note.done_at))
      .done();
}

ordered_json to_json(const Activity& activity) {
  return ObjectBuilder(4)
      .add("id", activity.id)
      .add("at", activity.at)
      .add("task_id", nullable(activity.task_id))
      .add("summary", activity.summary)
      .done();
}

ordered_json to_json(const TimeEntry& entry) {
  return ObjectBuilder(4)
      .add("id", entry.id)
      .add("task_id", entry.task_id)
      .add("started_at", entry.started_at)
      .add("ended_at", entry.ended_at)
      .done();
}

// The task is nested whole, with its own files and comments, and the entries keep the order they
// have in the vector.
ordered_json to_json(const TaskTime& time) {
  return ObjectBuilder(2).add("task", to_json(time.task)).add("entries", to_json(time.entries)).done();
}

}  // namespace dayweaver::plan
