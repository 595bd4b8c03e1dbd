#include "support/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dayweaver {
namespace {

using namespace std::chrono_literals;

// Work that runs until it is asked to stop, and says when it has ended.
auto until_stopped(std::atomic<int>& ended) {
  return [&ended](const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
    ++ended;
  };
}

TEST(Worker, ItsOwnerLettingGoStopsAndJoinsIt) {
  std::atomic<int> ended = 0;
  {
    auto worker = Worker::start(until_stopped(ended));
    ASSERT_TRUE(worker) << worker.error();
    EXPECT_TRUE(worker->started());
    EXPECT_EQ(ended, 0);
  }
  EXPECT_EQ(ended, 1);

  // Moving another worker over one stops the first.
  auto first = Worker::start(until_stopped(ended));
  *first = std::move(*Worker::start([](const std::stop_token&) {}));
  EXPECT_EQ(ended, 2);
}

TEST(Crew, StoppingEndsEveryMemberAndNothingStartsAfter) {
  std::atomic<int> ended = 0;
  std::atomic<int> quick = 0;
  Crew crew;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(crew.start(until_stopped(ended)));
  // Members that finish on their own are joined as others start.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(crew.start([&quick](const std::stop_token&) { ++quick; }));
  crew.stop();
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(quick, 50);
  EXPECT_EQ(crew.start([](const std::stop_token&) {}).error(), "the program is ending");
}

}  // namespace
}  // namespace dayweaver
