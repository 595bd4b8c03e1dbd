/*
 * Answers the current Unix second from the system clock, or a stored number while a FakeClock is
 * alive. The fake's state is process-wide, not held in the object, so two at once would overwrite
 * each other.
 */
#include "support/clock.h"

#include <atomic>
#include <chrono>

namespace dayweaver::clock {
namespace {
std::atomic<bool> fake_active{false};
std::atomic<int64_t> fake_now{0};
}  // namespace

int64_t now_ts() {
  if (fake_active.load(std::memory_order_acquire)) return fake_now.load(std::memory_order_acquire);
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // floor, not truncation toward zero, so instants before 1970 also drop their fraction downwards
  return std::chrono::floor<std::chrono::seconds>(since_epoch).count();
}

FakeClock::FakeClock(int64_t now) {
  // Stored before the flag is raised, so a thread that sees the flag also sees this instant and
  // not a leftover one.
  fake_now.store(now, std::memory_order_release);
  fake_active.store(true, std::memory_order_release);
}

FakeClock::~FakeClock() { fake_active.store(false, std::memory_order_release); }

void FakeClock::set(int64_t now) { fake_now.store(now, std::memory_order_release); }
void FakeClock::advance(int64_t seconds) { fake_now.fetch_add(seconds, std::memory_order_acq_rel); }
int64_t FakeClock::now() const { return fake_now.load(std::memory_order_acquire); }

}  // namespace dayweaver::clock
