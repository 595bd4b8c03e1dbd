#pragma once
// Helpers shared by the legacy import tests.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/sqlite.h"

namespace dayweaver::legacy::testing {

inline std::filesystem::path fixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The first column of the first row of `query` as text ("null" for NULL, "none" for no row),
// with `bound` as ?1 when given.
inline std::string cell(sql::Connection& db, const std::string& query, std::optional<std::string_view> bound = {}) {
  auto statement = db.prepare(query);
  if (!statement) return "error: " + statement.error();
  if (bound) statement->bind(1, *bound);
  auto row = statement->step();
  if (!row) return "error: " + row.error();
  if (!*row) return "none";
  if (sqlite3_column_type(statement->handle(), 0) == SQLITE_NULL) return "null";
  return reinterpret_cast<const char*>(sqlite3_column_text(statement->handle(), 0));
}

// Every row of `query`, each as its columns joined by " | ", one row per line.
inline std::string rows(sql::Connection& db, const std::string& query, std::optional<std::string_view> bound = {}) {
  auto statement = db.prepare(query);
  if (!statement) return "error: " + statement.error();
  if (bound) statement->bind(1, *bound);
  std::string out;
  for (;;) {
    auto row = statement->step();
    if (!row) return out + "error: " + row.error();
    if (!*row) return out;
    for (int i = 0; i < sqlite3_column_count(statement->handle()); ++i) {
      if (i > 0) out += " | ";
      auto* value = sqlite3_column_text(statement->handle(), i);
      out += value ? reinterpret_cast<const char*>(value) : "null";
    }
    out += "\n";
  }
}

}  // namespace dayweaver::legacy::testing
