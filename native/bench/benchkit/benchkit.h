#pragma once
// Shared benchmark fixtures: scratch folders and plan files, removed when the benchmark ends.

#include <cstdint>
#include <filesystem>
#include <string>

#include "plan/plan.h"

namespace dayweaver::benchkit {

// The instant benchmarks take as "now": 2026-03-10 12:00:00 UTC.
inline constexpr int64_t kNow = 1'773'144'000;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A plan file with the schema in place, in its own temporary folder. Aborts when the file
// cannot be made: there is nothing to measure then.
struct BenchDb {
  BenchDb();
  TempDir dir;  // first: the file lives in it
  std::string path;
  sql::Connection db;
};

}  // namespace dayweaver::benchkit
