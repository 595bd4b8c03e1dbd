#pragma once
// The start-up trace. With DAYWEAVER_TRACE_STARTUP set (to anything but "" or "0"), the desktop
// start prints each milestone once to standard error as
//
//     startup <milliseconds> <milestone>
//
// counted from the process's start as the kernel recorded it (in clock ticks: 10 ms steps here),
// so the dynamic loader's work before main is inside the figure. The bench reads these lines from
// the app and from the bare toolkit program, which prints the same ones.
//
// Header-only: the executable and the separately loaded shell module both print through it.
// Threads: any; each line is one write.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace dayweaver::startup_trace {

inline bool enabled() {
  static const bool on = [] {
    const char* value = std::getenv("DAYWEAVER_TRACE_STARTUP");
    return value && *value && std::string_view(value) != "0";
  }();
  return on;
}

namespace detail {

inline double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the process started, on the boot-time clock: field 22 of /proc/self/stat.
inline double started_boot_ms() {
  static const double started = [] {
    double ticks = 0;
    if (std::FILE* stat = std::fopen("/proc/self/stat", "r")) {
      char text[1024] = {};
      const size_t read = std::fread(text, 1, sizeof text - 1, stat);
      std::fclose(stat);
      // The command name (field 2) may hold spaces: count fields after its closing parenthesis.
      std::string_view rest(text, read);
      if (size_t close = rest.rfind(')'); close != std::string_view::npos) {
        rest.remove_prefix(close + 1);
        for (int field = 3; field < 22 && !rest.empty(); ++field) {  // skip fields 3 to 21
          rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
          rest.remove_prefix(std::min(rest.find(' '), rest.size()));
        }
        ticks = std::strtod(std::string(rest).c_str(), nullptr);
      }
    }
    return ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }();
  return started;
}

}  // namespace detail

// Milliseconds since the process started.
inline double process_age_ms() { return detail::clock_ms(CLOCK_BOOTTIME) - detail::started_boot_ms(); }

inline void mark_at(std::string_view milestone, double age_ms) {
  if (!enabled()) return;
  std::string line = "startup " + std::to_string(static_cast<long>(age_ms + 0.5)) + " ";
  line.append(milestone);
  line += '\n';
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;  // nowhere to say it
}

// Prints `milestone` at the present moment.
inline void mark(std::string_view milestone) {
  if (enabled()) mark_at(milestone, process_age_ms());
}

// Prints `milestone` at `epoch_ms`, a time on the system clock (as a page reports it:
// performance.timeOrigin + an entry's startTime).
inline void mark_epoch(std::string_view milestone, double epoch_ms) {
  if (enabled()) mark_at(milestone, epoch_ms - (detail::clock_ms(CLOCK_REALTIME) - process_age_ms()));
}

}  // namespace dayweaver::startup_trace
