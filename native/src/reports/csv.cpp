// The period's time entries as CSV, for spreadsheets and invoices.
#include <algorithm>
#include <cstdio>

#include "reports/reports.h"
#include "support/local_time.h"

namespace dayweaver::reports {
namespace {

// One cell. A spreadsheet runs a cell starting with one of these as a formula (a title like
// "=HYPERLINK(...)" would be a link the user never wrote): an apostrophe first makes it text.
std::string cell(std::string_view value) {
  std::string text;
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) text = "'";
  text += value;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

std::string clock(const local_time::DateTime& at) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", at.hour % 100, at.minute % 100);
  return text;
}

}  // namespace

Result<std::string> entries_csv(Connection& db, int64_t from, int64_t to) {
  if (to <= from) return fail("The report period is empty.");
  // Seen from the period's start, no timer has run yet: only the closed entries come back.
  DW_ASSIGN_OR_RETURN(auto spans, plan::tracked_spans(db, from, to, from));
  std::string out = "date,start,end,minutes,task,project,status\r\n";
  for (const plan::TrackedSpan& span : spans) {
    const int64_t start = std::max(span.start, from), end = std::min(span.end, to);
    if (span.running || end <= start) continue;
    const auto began = local_time::local_datetime(start);
    out += began.date.iso() + "," + clock(began) + "," + clock(local_time::local_datetime(end)) + "," +
           std::to_string((end - start + 30) / 60) + "," + cell(span.title.value_or("Deleted task")) + "," +
           cell(span.project.value_or("")) + "," + cell(span.status.value_or("")) + "\r\n";
  }
  return out;
}

}  // namespace dayweaver::reports
