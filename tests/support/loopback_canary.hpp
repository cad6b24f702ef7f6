// A tiny HTTP server on 127.0.0.1 that answers every request with 200 "canary" (any origin
// allowed) and counts the requests: a page that reaches it has escaped its policy.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace pelmox::test {

class LoopbackCanary {
 public:
  LoopbackCanary();   // listens on a free port
  ~LoopbackCanary();  // stops
  LoopbackCanary(const LoopbackCanary&) = delete;
  LoopbackCanary& operator=(const LoopbackCanary&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int hits() const { return hits_.load(); }

 private:
  void serve();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace pelmox::test
