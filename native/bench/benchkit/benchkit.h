#pragma once
// Shared benchmark fixtures: scratch folders and plan files, removed when the benchmark ends.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The calling thread's processor time (user and system) of `call`, in seconds: the figure side
// by side comparisons use, which other programs on the machine do not change as they change
// wall time.
double cpu_seconds_of(const std::function<void()>& call);

}  // namespace dayweaver::benchkit
