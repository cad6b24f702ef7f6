/*
 * Starts the fixture wheel server with the temp folder, the throttle and one "--wheel name:bytes"
 * pair per WheelSpec. It then reads the first stdout line within 30 s. Only a line starting with
 * "port " sets port_, so after any failure running() is false. url() and pip_variables() build on
 * that port.
 */
#include "support/wheel_server.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace pelmox::test {

WheelServer::WheelServer(const std::vector<WheelSpec>& wheels, int throttle_ms) {
  platform::SpawnOptions options;
  options.program = "/usr/bin/python3";
  options.args = {std::string(PELMOX_SOURCE_DIR) + "/tests/fixtures/wheel_server.py", folder_.path().string(),
                  "--throttle-ms", std::to_string(throttle_ms)};
  for (const auto& wheel : wheels) {
    options.args.push_back("--wheel");
    // {"demo", 600000} becomes "--wheel demo:600000".
    options.args.push_back(wheel.name + ":" + std::to_string(wheel.bytes));
  }
  options.out = platform::Stdio::capture;
  options.err = platform::Stdio::inherit;
  auto child = platform::spawn(options);
  if (!child) {
    ADD_FAILURE() << "wheel server: " << child.error();
    return;
  }
  server_ = std::move(child.value());
  // The first line is "port N".
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{server_.stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(server_.stdout_fd(), buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  // rfind from position 0 is a prefix test.
  if (line.rfind("port ", 0) != 0) {
    ADD_FAILURE() << "wheel server did not start: " << line;
    return;
  }
  // substr(5) drops "port ", and stoi stops at the newline, so "port 40123\n" gives 40123.
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

std::string WheelServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::pair<std::string, std::string>> WheelServer::pip_variables() const {
  // Without an index or cache, pip can fetch only from this server's links. No retries and a 10 s
  // timeout make a failed fetch end quickly.
  return {{"PIP_NO_INDEX", "1"},
          {"PIP_FIND_LINKS", url()},
          {"PIP_NO_CACHE_DIR", "1"},
          {"PIP_RETRIES", "0"},
          {"PIP_TIMEOUT", "10"}};
}

}  // namespace pelmox::test
