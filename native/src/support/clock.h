#pragma once
// The wall clock, as whole Unix seconds, behind a seam that tests can freeze.

#include <cstdint>

namespace dayweaver::clock {

// Whole seconds since the Unix epoch; the fraction is dropped, never rounded up.
int64_t now_ts();

// While alive, now_ts() answers a fixed, adjustable instant on every thread.
// Tests only; at most one at a time.
class FakeClock {
 public:
  explicit FakeClock(int64_t now);
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  ~FakeClock();

  void set(int64_t now);
  void advance(int64_t seconds);
  int64_t now() const;
};

}  // namespace dayweaver::clock

namespace dayweaver {
using clock::now_ts;
}
