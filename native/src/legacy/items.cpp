// The older organizer's calendar events (imported as tasks), quick notes and routines.
#include <string>
#include <vector>

#include "legacy/reading.h"
#include "legacy/run.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "support/text.h"

namespace dayweaver::legacy::detail {
namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kMajorLead = kDay;       // deadlines remind a day ahead
constexpr int64_t kMeetingLead = 75 * 60;  // everything else 75 minutes ahead

// The limits count elapsed seconds from the time of the run, not calendar days: an event 23 hours
// ahead is "today" even when it falls on tomorrow's date, and one exactly 86400 seconds ahead is
// already "this_week".
std::string_view bucket_for(int64_t until_start) {
  if (until_start < kDay) return "today";  // past events included
  if (until_start < 7 * kDay) return "this_week";
  if (until_start < 14 * kDay) return "next_week";
  return "backlog";
}

// The match is exact and case-sensitive, so "Evening" or an unknown word falls through to 540, the
// value import_routine also starts from when it has no usable window.
int64_t remind_minute_for(std::string_view window) {
  if (window == "noon" || window == "lunch" || window == "midday") return 660;
  if (window == "pm" || window == "afternoon") return 840;
  if (window == "late" || window == "evening" || window == "late-day") return 960;
  return 540;
}

// A frequency other than "weekdays" and "weekly", a missing one included, gives all seven days.
// "monthly" would too, so import_routine has to turn it away before calling this.
std::vector<int64_t> weekdays_of(const json& routine, std::string_view frequency) {
  if (frequency == "weekdays") return {1, 2, 3, 4, 5};
  if (frequency != "weekly") return {0, 1, 2, 3, 4, 5, 6};
  std::vector<int64_t> days;
  if (const json* given = array_of(routine, "days")) {
    for (const json& day : *given) {
      auto value = strict_i64(day);
      if (value && *value >= 0 && *value <= 6) days.push_back(*value);  // order and repeats kept
    }
  }
  // A weekly routine whose list is missing, empty or wholly out of range still gets a day, so the
  // result is never empty: [7, 9] ends as {1}.
  if (days.empty()) days.push_back(1);
  return days;
}

}  // namespace

// A readable start is the one field an event must have. Skipped events return success so that the
// run goes on; only the lookup and the insert can return an error.
Status import_event(Run& run, const json& event) {
  const auto start = time_of(event, "startsAt");
  if (!start) {
    ++run.summary.skipped;
    return {};
  }
  // An event without an id is "dayweaver:" alone: the first one is imported, later ones skipped.
  const std::string external = external_id(text_of(event, "id"));
  DW_ASSIGN_OR_RETURN(auto known, plan::task_with_external_id(run.db, external));
  if (known) {
    ++run.summary.skipped;
    return {};
  }
  // Without a readable end the event ends at its start, and so counts as over as soon as that has
  // passed.
  const int64_t end = time_of(event, "endsAt").value_or(*start);
  const bool major = text_of(event, "type") == "major";
  int64_t lead = major ? kMajorLead : kMeetingLead;
  // The key's presence alone replaces the default: 30 gives 1800 seconds, while null or unreadable
  // text gives 0, a reminder at the start itself.
  if (auto minutes = event.find("reminderMinutes"); minutes != event.end()) {
    lead = saturating_mul(number(*minutes).value_or(0), 60);
  }
  const int64_t remind_at = saturating_sub(*start, lead);
  // A reminder already delivered, or already due, is marked raised so it never fires late.
  std::optional<int64_t> reminded_at;
  if (!text_of(event, "notificationSentAt").empty() || remind_at <= run.now) reminded_at = run.now;

  std::string notes = std::string(major ? "Deadline" : "Meeting") + " at " + local_start_text(*start);
  if (auto location = text_of(event, "location"); !location.empty()) notes.append("\n\nWhere: ").append(location);
  if (auto extra = text_of(event, "notes"); !extra.empty()) notes.append("\n\n").append(extra);

  const int64_t created_at = time_of(event, "createdAt").value_or(run.now);
  // Advanced after the last skip check, so skipped events leave no gaps in the order.
  run.sort_base += 1;
  std::string_view title = text_of(event, "title");
  if (title.empty()) title = "Untitled event";
  const bool over = end < run.now;
  const int64_t updated_at = time_of(event, "updatedAt").value_or(created_at);

  plan::Task record;
  record.title = plan::fit(plan::TextField::title, title);
  record.notes = plan::fit(plan::TextField::notes, notes);
  record.status = over ? "done" : "todo";
  record.priority = major ? "high" : "normal";
  // Measured from the start, not the end, so an event already under way gives a negative value and
  // lands in "today".
  record.bucket = bucket_for(saturating_sub(*start, run.now));
  record.due_at = *start;
  record.remind_at = remind_at;
  record.sort_order = run.sort_base;
  record.created_at = created_at;
  record.updated_at = updated_at;
  if (over) record.completed_at = end;
  DW_TRY(plan::insert_task(run.db, record, reminded_at, external));
  ++run.summary.events;
  return {};
}

// A note without an id is skipped before external_id runs, since all such notes would otherwise
// share the bare prefix and hide one another.
Status import_note(Run& run, const json& note) {
  std::string_view id = text_of(note, "id");
  if (id.empty()) {
    ++run.summary.skipped;
    return {};
  }
  const std::string external = external_id(id);
  DW_ASSIGN_OR_RETURN(auto known, plan::note_with_external_id(run.db, external));
  if (known) {
    ++run.summary.skipped;
    return {};
  }
  const int64_t created_at = time_of(note, "createdAt").value_or(run.now);
  const std::string_view title = text_of(note, "title");
  const std::string_view audio = text_of(note, "audioPath");
  std::string body;
  if (text_of(note, "kind") == "voice" || !audio.empty()) {
    body = title.empty() ? "Voice note" : "Voice note: " + std::string(title);
    body += '\n';
    // Only text in the note: a path outside the workspace is shown as written.
    body += resolve(run.workspace, audio).value_or(text::lossy_utf8(audio));
  } else {
    body = title;
    if (auto text = text_of(note, "text"); !text.empty()) {
      if (!body.empty()) body += '\n';
      body += text;
    }
  }
  // Only a plain note can be blank here, as the body of a voice note begins with fixed words.
  if (text::trim(body).empty()) {
    ++run.summary.skipped;
    return {};
  }
  const std::string_view status = text_of(note, "status");
  std::optional<int64_t> done_at;
  // A closed note gets a time even when dismissedAt is missing or unreadable; with done_at left
  // unset it would be stored like an open one.
  if (status == "Dismissed" || status == "Converted") done_at = time_of(note, "dismissedAt").value_or(created_at);

  plan::QuickNote record;
  record.body = plan::fit(plan::TextField::note, body);
  record.created_at = created_at;
  record.done_at = done_at;
  DW_TRY(plan::insert_note(run.db, record, external));
  ++run.summary.notes;
  return {};
}

Status import_routine(Run& run, const json& routine) {
  std::string_view id = text_of(routine, "id");
  if (id.empty()) {
    ++run.summary.skipped;
    return {};
  }
  const std::string external = external_id(id);
  DW_ASSIGN_OR_RETURN(auto known, routines::routine_with_external_id(run.db, external));
  const std::string_view frequency = text_of(routine, "frequency");
  // The plan has no monthly routines; such a routine stays behind rather than run too often.
  if (known || frequency == "monthly") {
    ++run.summary.skipped;
    return {};
  }
  routines::Routine record;
  for (int64_t day : weekdays_of(routine, frequency)) record.days.push_back(static_cast<uint8_t>(day));
  int64_t remind_minute = 540;
  // Only the first window counts, and it is compared untrimmed: " pm" gives 540, and so does a
  // first entry that is not a string, whatever follows it.
  if (const json* windows = array_of(routine, "preferredWindows"); windows && !windows->empty()) {
    if (const json& first = windows->front(); first.is_string()) {
      remind_minute = remind_minute_for(first.get_ref<const std::string&>());
    }
  }
  std::string_view title = text_of(routine, "title", "name");
  if (title.empty()) title = "Routine";
  bool active = true;
  // Only a real JSON boolean is heeded, so the text "false" leaves the routine active.
  if (auto flag = routine.find("active"); flag != routine.end() && flag->is_boolean()) active = flag->get<bool>();
  std::optional<int64_t> estimate = number_of(routine, "durationMinutes");
  // number_of answers 0 for negatives and for fractions such as 0.4; both are stored as no
  // estimate rather than as zero minutes.
  if (estimate && *estimate < 1) estimate.reset();

  record.title = plan::fit(plan::TextField::title, title);
  record.estimate_minutes = estimate;
  record.remind_minute = remind_minute;
  record.active = active;
  DW_TRY(routines::insert_routine(run.db, record, time_of(routine, "createdAt").value_or(run.now), external));
  ++run.summary.routines;
  return {};
}

}  // namespace dayweaver::legacy::detail
