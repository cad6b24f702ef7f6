/*
 * Runs the fake tray host as a Python child and talks to it in lines: commands go down a pipe that
 * the child sees as fd 3, and answers come back on its captured standard output. The constructor
 * blocks until the first answer reports ready. Each later call writes one command and returns the
 * next line that parses as a JSON object. Partial output stays in `buffered_` between calls. The
 * destructor closes the command pipe first, so the host sees end-of-file, and kills it only if it
 * has not exited within three seconds.
 */
#include "support/fake_tray_host.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace pelmox::test {

FakeTrayHost::FakeTrayHost(std::vector<std::string> environment, Pump pump) : pump_(std::move(pump)) {
  ::signal(SIGPIPE, SIG_IGN);  // a host that died must fail the test, not kill it
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  // Only the write end is kept, in `commands_`; this copy of the read end closes when the
  // constructor returns.
  platform::UniqueFd read_end(fds[0]);
  commands_.reset(fds[1]);

  platform::SpawnOptions options;
  options.program = "/usr/bin/python3";
  options.args = {PELMOX_SOURCE_DIR "/tests/support/status_notifier_host.py", "--commands-fd", "3"};
  options.environment = std::move(environment);
  options.out = platform::Stdio::capture;
  options.err = platform::Stdio::inherit;
  options.pass_fds = {{read_end.get(), 3}};
  auto child = platform::spawn(options);
  if (!child) {
    ADD_FAILURE() << "cannot start the fake tray host: " << child.error();
    return;
  }
  child_ = std::move(child.value());
  // A timeout or an early exit yields an {"error"} object, so `ready_` stays false and `ask`
  // refuses every later command.
  auto answer = read_answer(std::chrono::seconds(15));
  ready_ = answer.value("ready", false);
  if (!ready_) ADD_FAILURE() << "fake tray host not ready: " << answer.dump();
}

FakeTrayHost::~FakeTrayHost() {
  commands_.reset();  // end-of-file ends the host
  if (child_.pid() > 0 && !child_.finished() && !child_.wait_for(std::chrono::seconds(3))) (void)child_.kill();
}

nlohmann::json FakeTrayHost::read_answer(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Complete lines already buffered are handed out before the deadline is checked, so an answer
  // that has already arrived is returned even after the deadline.
  while (true) {
    auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      auto parsed = nlohmann::json::parse(line, nullptr, false);
      if (parsed.is_object()) return parsed;
      continue;  // not ours (a library may print to the same stream)
    }
    if (std::chrono::steady_clock::now() >= deadline) return {{"error", "no answer from the fake tray host"}};
    if (pump_) pump_();
    pollfd p{child_.stdout_fd(), POLLIN, 0};
    // The 5 ms poll with a pump lets the GTK loop run often while waiting; a timeout or failed
    // poll loops back to the deadline check.
    if (::poll(&p, 1, pump_ ? 5 : 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(child_.stdout_fd(), buffer, sizeof buffer);
    if (n <= 0) return {{"error", "the fake tray host ended"}};
    buffered_.append(buffer, static_cast<size_t>(n));
  }
}

nlohmann::json FakeTrayHost::ask(const std::string& command, std::chrono::seconds timeout) {
  if (!ready_) return {{"error", "fake tray host not running"}};
  std::string line = command + "\n";
  if (::write(commands_.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return {{"error", "cannot write to the fake tray host"}};
  }
  return read_answer(timeout);
}

nlohmann::json FakeTrayHost::wait_item(std::chrono::seconds timeout) {
  // The host gets the timeout itself and the reader waits 5 s longer, e.g. 15 s gives "wait-item
  // 15" read for 20 s, so the host's own answer lands first.
  auto answer = ask("wait-item " + std::to_string(timeout.count()), timeout + std::chrono::seconds(5));
  return answer.contains("item") ? answer["item"] : answer;
}

nlohmann::json FakeTrayHost::click(const std::string& label) { return ask("click " + label, std::chrono::seconds(10)); }

std::vector<std::string> FakeTrayHost::items() {
  auto answer = ask("items", std::chrono::seconds(10));
  return answer.value("items", std::vector<std::string>{});
}

bool FakeTrayHost::wait_gone(std::chrono::seconds timeout) {
  return ask("wait-gone " + std::to_string(timeout.count()), timeout + std::chrono::seconds(5)).value("gone", false);
}

}  // namespace pelmox::test
