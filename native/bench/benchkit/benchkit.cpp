/*
 * Builds a scratch folder and, inside it, a database holding the plan's tables and then the
 * routines', and times a call by two readings of a clock. Failing to make the folder or the
 * database prints the reason and aborts, so callers get no error to handle.
 */
#include "benchkit/benchkit.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "routines/routines.h"

namespace dayweaver::benchkit {
namespace {

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "benchmark fixture: %s\n", why.c_str());
  std::abort();
}

sql::Connection open_plan_file(const std::string& path) {
  auto db = plan::open_connection(path);
  if (!db) give_up(db.error());
  if (auto ready = plan::initialize(*db); !ready) give_up(ready.error());
  if (auto ready = routines::initialize(*db); !ready) give_up(ready.error());
  return std::move(*db);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dayweaver-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) give_up("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Members are destroyed in reverse order, so the connection closes before its folder is deleted.
BenchDb::BenchDb() : path((dir.path() / plan::kDatabaseFileName).string()), db(open_plan_file(path)) {}

double cpu_seconds_of(const std::function<void()>& call) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  call();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  // The nanosecond part may be negative: 1.9 s to 2.1 s gives 1 - 0.8 = 0.2.
  return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace dayweaver::benchkit
