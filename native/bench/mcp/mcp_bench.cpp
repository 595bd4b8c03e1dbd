// Whole-process figures of `dayweaver --mcp`, measured the way a client sees them: the
// executable is started through pipes, requests are written as lines and the time runs until
// the reply line has been read. Peak memory is the server's own maximum resident set, read
// from the kernel when the process ends.
//
// Counters: median_ms (the median of the iterations), peak_rss_MiB (the largest peak of any
// server process the benchmark started).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "benchkit/benchkit.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "support/json.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace dayweaver;
using Clock = std::chrono::steady_clock;

fs::path server_path() {
  if (const char* path = std::getenv("DAYWEAVER_BIN")) return path;
  // The benchmark sits in <build>/bench/, the executable in <build>/.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "dayweaver";
}

// A data folder for HOME/XDG_DATA_HOME, removed at the end.
struct DataHome {
  benchkit::TempDir dir;
  fs::path root = dir.path();
  DataHome() { fs::create_directories(root / "com.harrowly.dayweaver"); }
  std::string db_path() const { return (root / "com.harrowly.dayweaver" / plan::kDatabaseFileName).string(); }
};

// An existing plan with `open_tasks` open tasks shaped like a real list: projects, notes, due
// dates, estimates and a few updates.
void fill_plan(const DataHome& home, int open_tasks) {
  auto db = plan::open_connection(home.db_path());
  if (!db || !plan::initialize(*db) || !routines::initialize(*db)) throw std::runtime_error("cannot create the plan");
  const char* projects[] = {"", "Work", "Home", "Garden", "Side project"};
  const char* buckets[] = {"today", "this_week", "next_week", "backlog"};
  for (int i = 0; i < open_tasks; ++i) {
    auto task = plan::create_task(*db, "Task number " + std::to_string(i) + " with a realistic title", buckets[i % 4],
                                  projects[i % 5]);
    if (!task) throw std::runtime_error(task.error());
    plan::TaskPatch patch{.notes = i % 3 ? std::string(120, 'n') : std::string()};
    if (i % 2) patch.estimate_minutes = std::optional<int64_t>(30);
    if (i % 4 == 0) patch.due_at = std::optional<int64_t>(1'773'144'000 + i * 3600);
    if (!plan::update_task(*db, task->id, patch)) throw std::runtime_error("cannot update");
    if (i % 10 == 0 && !plan::add_comment(*db, task->id, "Made some progress")) throw std::runtime_error("comment");
  }
}

class Server {
 public:
  explicit Server(const DataHome& home) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string path = server_path().string();
    std::string home_var = "HOME=" + home.root.string(), data_var = "XDG_DATA_HOME=" + home.root.string();
    char* argv[] = {path.data(), const_cast<char*>("--mcp"), nullptr};
    char* envp[] = {home_var.data(), data_var.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + path);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Ended without judging how: a destructor must not throw, and a benchmark that failed has
  // already said so.
  ~Server() {
    if (pid_ > 0) wait_for_end();
  }

  // Writes one request line and reads one reply line.
  std::string call(const std::string& line) {
    std::string request = line + "\n";
    for (size_t done = 0; done < request.size();) {
      ssize_t n = ::write(to_, request.data() + done, request.size() - done);
      if (n <= 0) throw std::runtime_error("write failed");
      done += static_cast<size_t>(n);
    }
    return read_line();
  }

  // Closes the server's input, waits for it to end and answers its peak resident memory in KiB.
  long finish() {
    const auto [status, peak] = wait_for_end();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("server failed");
    return peak;
  }

 private:
  // Closes both pipes and reaps the server: its exit status and peak resident memory in KiB.
  std::pair<int, long> wait_for_end() noexcept {
    ::close(to_);
    int status = 0;
    struct rusage usage {};
    wait4(pid_, &status, 0, &usage);
    ::close(from_);
    pid_ = -1;
    return {status, usage.ru_maxrss};
  }

  std::string read_line() {
    for (;;) {
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[1 << 16];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the server closed its output");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";

std::string tool_call(const char* name, const std::string& arguments) {
  return std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")") + name +
         R"(","arguments":)" + arguments + "}}";
}

void report(benchmark::State& state, std::vector<double>& millis, long peak_kib) {
  std::sort(millis.begin(), millis.end());
  state.counters["median_ms"] = millis.empty() ? 0 : millis[millis.size() / 2];
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

// Spawn to the initialize reply, on an existing database, one fresh process per iteration.
void BM_SpawnToInitializeReply(benchmark::State& state) {
  DataHome home;
  fill_plan(home, 500);
  std::vector<double> millis;
  long peak = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    Server server(home);
    std::string reply = server.call(kInitialize);
    auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    millis.push_back(elapsed * 1000);
    if (reply.find("\"protocolVersion\"") == std::string::npos) state.SkipWithError("no initialize reply");
    state.PauseTiming();
    peak = std::max(peak, server.finish());
    state.ResumeTiming();
  }
  report(state, millis, peak);
}
BENCHMARK(BM_SpawnToInitializeReply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// One tools/call round trip against a server holding 500 open tasks. The same server process
// serves every iteration; its peak memory covers the whole run.
void tool_round_trip(benchmark::State& state, const char* name, const std::function<std::string(int64_t)>& arguments) {
  DataHome home;
  fill_plan(home, 500);
  Server server(home);
  server.call(kInitialize);
  std::vector<double> millis;
  int64_t i = 0;
  for (auto _ : state) {
    std::string line = tool_call(name, arguments(i++));
    auto start = Clock::now();
    std::string reply = server.call(line);
    auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    millis.push_back(elapsed * 1000);
    if (reply.find("\"isError\"") != std::string::npos) state.SkipWithError(reply.c_str());
  }
  report(state, millis, server.finish());
}

void BM_ListTasks500(benchmark::State& state) {
  tool_round_trip(state, "list_tasks", [](int64_t) { return std::string("{}"); });
}
void BM_GetTask(benchmark::State& state) {
  tool_round_trip(state, "get_task", [](int64_t i) { return R"({"id":)" + std::to_string(1 + i % 500) + "}"; });
}
void BM_CreateTask(benchmark::State& state) {
  tool_round_trip(state, "create_task", [](int64_t i) {
    return R"({"title":"Benchmark task )" + std::to_string(i) + R"(","project":"Bench"})";
  });
}
void BM_AddNote(benchmark::State& state) {
  tool_round_trip(state, "add_note", [](int64_t i) { return R"({"body":"Remember )" + std::to_string(i) + R"("})"; });
}
BENCHMARK(BM_ListTasks500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_GetTask)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_CreateTask)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_AddNote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
