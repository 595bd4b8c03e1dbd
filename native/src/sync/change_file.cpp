// The change files' bytes. JSON, for a reader with nothing but a text editor, then one line with
// the JSON's length and checksum: a copy cut short or damaged on the way is told from a whole
// one and skipped, never half applied. Nothing in a file is trusted beyond its shape here;
// apply_file checks every table and column against the plan's own.
#include <charconv>
#include <cstdio>

#include "support/json.h"
#include "sync/sync.h"

namespace dayweaver::sync {
namespace {

constexpr std::string_view kFormat = "dayweaver-changes";
// The leading newline keeps this apart from the JSON, which is dumped on one line with newlines
// inside strings escaped, so no name or summary can contain it.
constexpr std::string_view kTrailer = "\n#dayweaver-changes ";

// encode and decode must run this over the same bytes: the JSON without its trailer. The
// multiplication wraps at 64 bits, which is well defined for unsigned values.
uint64_t checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Pads to 16 lower-case digits, so 255 gives 00000000000000ff. decode compares this text and not
// the number, so both sides need the same width and case.
std::string hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Empty fields and absent tracked time are left out; row_from reads the missing keys back as the
// same empty state.
json to_json(const RowChange& row) {
  json out{{"table", row.table}, {"kind", row.kind}, {"id", row.id}, {"life", row.life}, {"life_by", row.life_by}};
  if (!row.fields.empty()) out["fields"] = row.fields;
  if (row.tracked_added) out["tracked_added"] = *row.tracked_added;
  return out;
}

// The reasons a file is skipped.
constexpr const char* kDamaged = "damaged";
constexpr const char* kNotOurs = "not a change file";

// A missing key and a value strict_i64 refuses both come back as nothing. A caller that must tell
// them apart tests for the key first, as row_from does for tracked_added.
std::optional<int64_t> integer(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return strict_i64(*it);
}

std::optional<std::string> text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Result<RowChange> row_from(const json& value) {
  if (!value.is_object()) return fail(kDamaged);
  RowChange row;
  auto table = text(value, "table");
  auto kind = text(value, "kind");
  auto id = integer(value, "id");
  auto life = integer(value, "life");
  auto life_by = text(value, "life_by");
  if (!table || !kind || !id || !life || !life_by) return fail(kDamaged);
  if (*kind != "add" && *kind != "change" && *kind != "delete") return fail(kDamaged);
  row.table = *table;
  row.kind = *kind;
  row.id = *id;
  row.life = *life;
  row.life_by = *life_by;
  if (auto fields = value.find("fields"); fields != value.end()) {
    if (!fields->is_object()) return fail(kDamaged);
    for (const auto& [column, field] : fields->items()) {
      // The plan holds numbers, text and nothing else.
      if (!(field.is_null() || field.is_string() || field.is_number_float() || strict_i64(field))) {
        return fail(kDamaged);
      }
      (void)column;
    }
    row.fields = *fields;
  }
  if (value.contains("tracked_added")) {
    row.tracked_added = integer(value, "tracked_added");
    if (!row.tracked_added) return fail(kDamaged);
  }
  return row;
}

}  // namespace

std::string encode(const ChangeFile& file) {
  json entries = json::array();
  for (const Entry& entry : file.entries) {
    json rows = json::array();
    for (const RowChange& row : entry.rows) rows.push_back(to_json(row));
    entries.push_back(json{{"at", entry.at}, {"summary", entry.summary}, {"rows", std::move(rows)}});
  }
  const json body{
      {"format", kFormat}, {"version", kFormatVersion},     {"computer", file.computer},    {"name", file.name},
      {"seq", file.seq},   {"written_at", file.written_at}, {"entries", std::move(entries)}};
  // The handler puts U+FFFD in place of ill-formed UTF-8, where dump would otherwise throw. Length
  // and checksum are taken after this, from the bytes as they are written.
  std::string bytes = body.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string trailer = std::string(kTrailer) + std::to_string(bytes.size()) + " " + hex(checksum(bytes)) + "\n";
  return bytes + trailer;
}

// Trailer, length and checksum are settled before any parsing, so the JSON reader sees only bytes
// that match what the trailer says of them. A failure anywhere gives up the whole file.
Result<ChangeFile> decode(std::string_view bytes) {
  const size_t mark = bytes.rfind(kTrailer);
  if (mark == std::string_view::npos) {
    // A copy cut early may have lost the format name, so the opening key counts as a sign of a
    // change file too.
    if (bytes.starts_with("{\"computer\"") || bytes.find(kFormat) != std::string_view::npos) return fail("truncated");
    return fail(kNotOurs);
  }
  const std::string_view body = bytes.substr(0, mark);
  std::string_view trailer = bytes.substr(mark + kTrailer.size());
  // The newline is the last byte encode writes, so without it the trailer itself was cut.
  if (!trailer.ends_with('\n')) return fail("truncated");
  trailer.remove_suffix(1);
  const size_t space = trailer.find(' ');
  if (space == std::string_view::npos) return fail(kDamaged);
  size_t length = 0;
  // A trailer saying 500 over a body of 480 bytes means bytes are missing; one saying 480 over 500
  // means damage. A number that can't be read leaves length at 0, which reports damage for any
  // body that isn't empty.
  if (std::from_chars(trailer.data(), trailer.data() + space, length).ec != std::errc() || length != body.size()) {
    return fail(length < body.size() ? kDamaged : "truncated");
  }
  if (trailer.substr(space + 1) != hex(checksum(body))) return fail(kDamaged);

  auto parsed = parse_bounded<json>(body);
  if (!parsed || !parsed->is_object()) return fail(kDamaged);
  const json& root = *parsed;
  if (text(root, "format") != std::string(kFormat)) return fail(kNotOurs);
  auto version = integer(root, "version");
  if (!version) return fail(kDamaged);
  // Tested before the other members are read, so that a newer layout is reported as such and not
  // as damage. Lower versions pass.
  if (*version > kFormatVersion) return fail("written by a newer version of Dayweaver");
  ChangeFile file;
  auto computer = text(root, "computer");
  auto name = text(root, "name");
  auto seq = integer(root, "seq");
  auto written_at = integer(root, "written_at");
  auto entries = root.find("entries");
  // Sequence numbers start at 1, because 0 stands for a computer none of whose files is applied
  // yet. The name may be empty, the computer's id may not.
  if (!computer || computer->empty() || !name || !seq || *seq < 1 || !written_at || entries == root.end() ||
      !entries->is_array()) {
    return fail(kDamaged);
  }
  file.computer = *computer;
  file.name = *name;
  file.seq = *seq;
  file.written_at = *written_at;
  for (const json& value : *entries) {
    if (!value.is_object()) return fail(kDamaged);
    Entry entry;
    auto at = integer(value, "at");
    auto summary = text(value, "summary");
    auto rows = value.find("rows");
    if (!at || *at < 0 || !summary || rows == value.end() || !rows->is_array()) return fail(kDamaged);
    entry.at = *at;
    entry.summary = *summary;
    for (const json& row : *rows) {
      DW_ASSIGN_OR_RETURN(auto read, row_from(row));
      entry.rows.push_back(std::move(read));
    }
    file.entries.push_back(std::move(entry));
  }
  return file;
}

}  // namespace dayweaver::sync
