#pragma once
// A loopback HTTP server standing in for the Dayweaver AI service: it records every POST it
// receives and answers through a handler the test chooses (by default an echo of the message).

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/json.h"

namespace dayweaver::assistant::testing {

class FakeService {
 public:
  struct Received {
    std::string path;
    std::optional<std::string> authorization;
    std::string content_type;
    std::string body;
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeService() {
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      received_.push_back({request.path,
                           request.has_header("Authorization")
                               ? std::optional<std::string>(request.get_header_value("Authorization"))
                               : std::nullopt,
                           request.get_header_value("Content-Type"), request.body});
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ || received_.size() >= hold_until_; });
      Handler handler = handler_;
      lock.unlock();
      handler(request, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only ends a loop that has started; this version of the library offers no wait.
    while (!server_.is_running()) std::this_thread::yield();
  }

  ~FakeService() {
    release();
    server_.stop();
    thread_.join();
  }

  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void answer(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  // Requests wait for their answer until `count` of them have arrived, or until release().
  void hold_until(size_t count = std::numeric_limits<size_t>::max()) {
    std::lock_guard lock(mutex_);
    hold_until_ = count;
  }

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Answers `status` with `body` as it is.
  static Handler responding(int status, std::string body, std::string type = "application/json") {
    return
        [status, body = std::move(body), type = std::move(type)](const httplib::Request&, httplib::Response& response) {
          response.status = status;
          response.set_content(body, type.c_str());
        };
  }

  // Announces a body of 100 bytes and breaks the connection after 5 of them.
  static Handler cut_off(int status) {
    return [=](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write("short", 5);
        return true;
      });
    };
  }

  // Answers 200 with {"reply": "Heard: {message}"}.
  static void echo(const httplib::Request& request, httplib::Response& response) {
    json answer = {{"reply", "Heard: " + json::parse(request.body).at("message").get<std::string>()}};
    response.set_content(answer.dump(), "application/json");
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  Handler handler_ = echo;
  size_t hold_until_ = 0;
  bool released_ = false;
};

}  // namespace dayweaver::assistant::testing
