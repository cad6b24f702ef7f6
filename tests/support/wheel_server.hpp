// A loopback package index for offline pip runs (tests/fixtures/wheel_server.py): tiny wheels
// built at test time, served over HTTP on 127.0.0.1, and the pip variables that point pip at
// it (no index, these links, no cache, no retries).
#pragma once

#include "platform/process.hpp"
#include "support/files.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelmox::test {

struct WheelSpec {
  std::string name;   // the package (and module) name
  std::size_t bytes;  // random payload; over 512 KiB makes pip print download progress
};

class WheelServer {
 public:
  // Builds the wheels and starts serving; `throttle_ms` slows each 64 KiB sent.
  explicit WheelServer(const std::vector<WheelSpec>& wheels, int throttle_ms = 0);
  WheelServer(const WheelServer&) = delete;
  WheelServer& operator=(const WheelServer&) = delete;

  bool running() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>/"

  // PIP_NO_INDEX, PIP_FIND_LINKS, PIP_NO_CACHE_DIR, PIP_RETRIES, PIP_TIMEOUT.
  std::vector<std::pair<std::string, std::string>> pip_variables() const;

 private:
  TempFolder folder_{"pelmox-wheels"};
  platform::Child server_;
  std::uint16_t port_ = 0;
};

}  // namespace pelmox::test
