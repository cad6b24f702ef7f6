/*
 * Starts a dbus-daemon of its own and reads, within 10 s, the first line it prints on stdout as
 * address_. running(), environment() and export_to_process() all rely on that address. The
 * destructor asks the daemon to end and forces it after 3 s.
 */
#include "support/session_bus.hpp"

#include "platform/child_environment.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace pelmox::test {

SessionBus::SessionBus() {
  platform::SpawnOptions options;
  options.program = "dbus-daemon";
  options.args = {"--session", "--nofork", "--nopidfile", "--print-address=1"};
  options.out = platform::Stdio::capture;
  auto child = platform::spawn(options);
  if (!child) {
    ADD_FAILURE() << "cannot start dbus-daemon: " << child.error();
    return;
  }
  daemon_ = std::move(child.value());
  // The daemon prints its address as one line once it listens.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{daemon_.stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(daemon_.stdout_fd(), buffer, sizeof buffer);
    // End of output or a read error stops the wait; the check below then fails unless a full line
    // had already arrived.
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  auto end = line.find('\n');
  // end == 0 means a bare newline, which would leave the address empty and the bus reported as not
  // running.
  if (end == std::string::npos || end == 0) {
    ADD_FAILURE() << "dbus-daemon printed no address";
    return;
  }
  address_ = line.substr(0, end);
}

SessionBus::~SessionBus() {
  if (daemon_.pid() > 0 && !daemon_.finished()) {
    (void)daemon_.kill(SIGTERM);
    if (!daemon_.wait_for(std::chrono::seconds(3))) (void)daemon_.kill(SIGKILL);
  }
}

std::vector<std::string> SessionBus::environment(std::vector<std::string> base) const {
  return platform::child_environment(std::move(base), {{"DBUS_SESSION_BUS_ADDRESS", address_}});
}

// The last argument 1 overwrites any value already set.
void SessionBus::export_to_process() const { ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1); }

}  // namespace pelmox::test
