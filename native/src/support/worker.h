#pragma once
// Background work, one way: a thread owned by whoever started it. The work is handed a stop
// token and should end soon after a stop is requested; the owner requests the stop and joins
// the thread at the latest when it lets go of it, so no work outlives its owner (nor the
// program's run, when the owner lives in it).
//
// Header-only: the desktop shell's module uses it and links none of the core's compiled code.

#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "support/result.h"

namespace dayweaver {

// One thread. Destroying it, or moving another over it, requests a stop and joins.
class Worker {
 public:
  Worker() = default;

  // Runs `job(stop_token)` on a thread of its own. `job` must not throw. Fails, without running
  // `job`, when no thread can be started.
  template <class Job>
  static Result<Worker> start(Job&& job) {
    Worker worker;
    try {
      worker.thread_ = std::jthread(std::forward<Job>(job));
    } catch (const std::system_error& error) {
      return fail(std::string("no thread could be started: ") + error.what());
    }
    return worker;
  }

  bool started() const { return thread_.joinable(); }
  void request_stop() { thread_.request_stop(); }
  // Waits for the work to end (it is not asked to stop).
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Asks the work to stop and waits for it.
  void stop() {
    request_stop();
    join();
  }

 private:
  std::jthread thread_;
};

// Any number of workers, for an owner that starts one per request: those that have finished are
// joined as new ones start, and stop() (or destroying the crew) stops and joins the rest.
// Safe to use from any thread.
class Crew {
 public:
  Crew() = default;
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() { stop(); }

  // As Worker::start. Once stop() was called, nothing more is started.
  template <class Job>
  Status start(Job job) {
    std::list<Member> finished;
    std::lock_guard lock(mutex_);
    if (stopped_) return fail("the program is ending");
    // Finished members are joined once the lock is released: they have only their exit left.
    for (auto it = members_.begin(); it != members_.end();) {
      auto next = std::next(it);
      if (it->finished) finished.splice(finished.end(), members_, it);
      it = next;
    }
    auto& member = members_.emplace_back();
    auto started = Worker::start([this, &member, job = std::move(job)](std::stop_token stop) mutable {
      job(std::move(stop));
      std::lock_guard lock(mutex_);
      member.finished = true;
    });
    if (!started) {
      members_.pop_back();
      return fail(started.error());
    }
    member.worker = std::move(*started);
    return {};
  }

  // Asks every worker to stop and waits for them all.
  void stop() {
    std::list<Member> members;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      members.swap(members_);
    }
    for (Member& member : members) member.worker.request_stop();
    for (Member& member : members) member.worker.join();
  }

 private:
  struct Member {
    Worker worker;
    bool finished = false;  // under mutex_
  };
  std::mutex mutex_;
  std::list<Member> members_;
  bool stopped_ = false;
};

}  // namespace dayweaver
