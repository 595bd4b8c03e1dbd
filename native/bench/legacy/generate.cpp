/*
 * Writes a JSON document straight to a stream: arrays of tasks, files, events and dumps, then
 * settings with the routines, sized by the Shape. Field values come from one generator passed by
 * reference through the text helpers, so adding, dropping or moving a draw changes the values
 * drawn after it. Ids come from the loop index instead, which keeps them unique within their array
 * and lets file entries link to tasks by number. The JSON is put together by hand, so the literals
 * carry their own quotes, commas and escapes.
 */
#include "generate.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace dayweaver::legacy::bench {
namespace {

// A fixed pseudo-random sequence, so every run writes the same file.
struct Sequence {
  // Must not be zero: shifts and XORs of zero give zero, and the sequence would stay there.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Gives 0 to n - 1; n must not be zero, as it is the divisor.
  uint64_t below(uint64_t n) { return next() % n; }
};

const char* const kStatuses[] = {"Done", "Closed", "In Progress", "Waiting", "Waiting/Blocked", "Todo", ""};
const char* const kPriorities[] = {"P1", "P2", "P3"};
const char* const kBuckets[] = {"today", "this-week", "next-week", "backlog"};
const char* const kWords[] = {"review", "draft", "budget", "client", "meeting",  "report",  "invoice", "design",
                              "update", "plan",  "call",   "notes",  "schedule", "prepare", "send",    "Überblick"};

// Draws once per word, so words can repeat within a text.
std::string words(Sequence& seq, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += kWords[seq.below(std::size(kWords))];
  }
  return out;
}

// An RFC 3339 time in 2025-2026 with an offset.
std::string time_text(Sequence& seq) {
  char buffer[40];
  // Days stop at 28 so that the date exists in every month, February included.
  std::snprintf(buffer, sizeof buffer, "202%d-%02d-%02dT%02d:%02d:%02d%s", 5 + static_cast<int>(seq.below(2)),
                1 + static_cast<int>(seq.below(12)), 1 + static_cast<int>(seq.below(28)),
                static_cast<int>(seq.below(24)), static_cast<int>(seq.below(60)), static_cast<int>(seq.below(60)),
                seq.below(2) ? "Z" : "+01:00");
  return buffer;
}

// Escapes nothing, so the text must hold no quotes, backslashes or control characters.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

size_t generate(const std::filesystem::path& file, const Shape& shape) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  Sequence seq;
  out << "{\n  \"version\": 4,\n  \"tasks\": [\n";
  for (size_t i = 0; i < shape.tasks; ++i) {
    // The comma goes before every record but the first, so none trails and a count of zero leaves
    // a valid empty array.
    out << (i ? ",\n" : "") << "    {\"id\": \"task-" << i << "\", \"title\": " << quoted(words(seq, 4))
        << ", \"status\": " << quoted(kStatuses[seq.below(std::size(kStatuses))])
        << ", \"priority\": " << quoted(kPriorities[seq.below(3)])
        << ", \"sprintBucket\": " << quoted(kBuckets[seq.below(4)]) << ", \"notes\": " << quoted(words(seq, 12))
        << ", \"nextStep\": " << quoted(words(seq, 3)) << ", \"owner\": \"Maya\""
        << ", \"dueDate\": \"2026-0" << 1 + seq.below(9) << "-1" << seq.below(10) << "\""
        << ", \"estimateMinutes\": " << 15 * (1 + seq.below(8)) << ", \"actualMinutes\": " << seq.below(300)
        << ", \"createdAt\": " << quoted(time_text(seq)) << ", \"updatedAt\": " << quoted(time_text(seq));
    out << ", \"workSessions\": [";
    // Sessions start at 09:00 on 1, 2 and 3 February and end between 10:30 and 19:30 the same day,
    // so the end always follows the start.
    for (int s = 0; s < 3; ++s) {
      out << (s ? ", " : "") << "{\"startedAt\": \"2026-02-0" << 1 + s << "T09:00:00Z\", \"endedAt\": \"2026-02-0"
          << 1 + s << "T1" << seq.below(10) << ":30:00Z\"}";
    }
    out << "], \"comments\": [";
    for (int c = 0; c < 2; ++c) {
      out << (c ? ", " : "") << "{\"text\": " << quoted(words(seq, 8)) << ", \"createdAt\": " << quoted(time_text(seq))
          << "}";
    }
    out << "], \"timeEntries\": [{\"minutes\": " << 5 + seq.below(60) << ", \"note\": " << quoted(words(seq, 2))
        << "}], \"materials\": [";
    for (int m = 0; m < 2; ++m) {
      // Four backslashes here are two in the file, which JSON reads as one: task 7 may get
      // files\task-7\draft-0.pdf. Drawing from the first eight words keeps these paths ASCII.
      out << (m ? ", " : "") << "{\"path\": \"files\\\\task-" << i << "\\\\" << kWords[seq.below(8)] << "-" << m
          << ".pdf\", \"addedAt\": " << quoted(time_text(seq)) << "}";
    }
    out << "]}";
  }
  out << "\n  ],\n  \"files\": [\n";
  // One file per four tasks, rounded down: 10,000 tasks give 2,500. Below four tasks the loop does
  // not run, so the draw for the link never divides by zero.
  for (size_t i = 0; i < shape.tasks / 4; ++i) {
    out << (i ? ",\n" : "") << "    {\"linkedTaskId\": \"task-" << seq.below(shape.tasks)
        << "\", \"workspacePath\": \"shared/doc-" << i << ".pdf\", \"importedAt\": " << quoted(time_text(seq)) << "}";
  }
  out << "\n  ],\n  \"events\": [\n";
  for (size_t i = 0; i < shape.events; ++i) {
    out << (i ? ",\n" : "") << "    {\"id\": \"event-" << i << "\", \"title\": " << quoted(words(seq, 3))
        << ", \"type\": " << (seq.below(5) ? "\"meeting\"" : "\"major\"")
        << ", \"startsAt\": " << quoted(time_text(seq)) << ", \"location\": \"Room " << seq.below(20)
        << "\", \"notes\": " << quoted(words(seq, 6)) << ", \"createdAt\": " << quoted(time_text(seq)) << "}";
  }
  out << "\n  ],\n  \"dumps\": [\n";
  for (size_t i = 0; i < shape.notes; ++i) {
    out << (i ? ",\n" : "") << "    {\"id\": \"note-" << i << "\", ";
    // About one note in five is a voice note, which has an audio path in place of text.
    if (seq.below(5) == 0) {
      out << "\"kind\": \"voice\", \"title\": " << quoted(words(seq, 2)) << ", \"audioPath\": \"audio/" << i
          << ".m4a\"";
    } else {
      out << "\"title\": " << quoted(words(seq, 2)) << ", \"text\": " << quoted(words(seq, 10));
    }
    out << ", \"status\": " << (seq.below(3) ? "\"Open\"" : "\"Dismissed\"")
        << ", \"createdAt\": " << quoted(time_text(seq)) << "}";
  }
  out << "\n  ],\n  \"settings\": {\"routines\": [\n";
  for (size_t i = 0; i < shape.routines; ++i) {
    // The two days are drawn separately from 0 to 6, so a routine can list the same day twice.
    out << (i ? ",\n" : "") << "    {\"id\": \"routine-" << i << "\", \"title\": " << quoted(words(seq, 2))
        << ", \"frequency\": \"weekly\", \"days\": [" << seq.below(7) << ", " << seq.below(7)
        << "], \"preferredWindows\": [\"morning\"], \"durationMinutes\": " << 10 + seq.below(50) << "}";
  }
  out << "\n  ]}\n}\n";
  // Closing flushes what the stream still buffers; without it the size read next could fall short.
  out.close();
  return std::filesystem::file_size(file);
}

}  // namespace dayweaver::legacy::bench
