#include "platform/scanner_job.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace pelmox::platform {

namespace {

// The guard: a fixed script, no outside input. It waits for end-of-file on descriptor 3
// (nothing is ever written there) and then kills its own process group, itself included.
// A guard asked to end by a signal (a stray `kill` or `pkill`) takes the group with it too,
// rather than leave the scanner without anyone to end it.
constexpr const char* kGuardScript =
    "trap 'kill -KILL 0' HUP INT QUIT TERM; cat <&3 >/dev/null & wait $!; kill -KILL 0";

// How long close() waits for the guard to be gone after the group was killed.
constexpr std::chrono::milliseconds kGuardReapWait{2000};

}  // namespace

std::optional<ScannerJob> ScannerJob::create(std::error_code& error) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    error = {errno, std::generic_category()};
    return std::nullopt;
  }
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", kGuardScript, "pelmox-scanner-job"};
  options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
  options.cwd = "/";
  options.group = GroupMode::new_group;
  options.pass_fds = {{read_end.get(), 3}};
  auto guard = platform::spawn(options, error);
  if (!guard) return std::nullopt;  // the pipe closes with its owners
  return ScannerJob(std::move(write_end), std::move(*guard));
}

ScannerJob& ScannerJob::operator=(ScannerJob&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::move(other.handle_);
    guard_ = std::move(other.guard_);
  }
  return *this;
}

std::optional<Child> ScannerJob::spawn(SpawnOptions options, std::error_code& error) const {
  if (!is_open()) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return std::nullopt;
  }
  options.group = GroupMode::join;
  options.group_id = guard_.pid();
  return platform::spawn(options, error);
}

void ScannerJob::close() {
  if (!handle_) return;
  // Closing the handle is what the guard waits for; killing the group ourselves as well
  // makes the end synchronous. The group id cannot have been recycled: it is the guard's
  // pid, and the guard has not been reaped yet.
  handle_.reset();
  guard_.kill_group(SIGKILL);
  if (!guard_.wait_for(kGuardReapWait)) guard_.detach();
  guard_ = Child();
}

}  // namespace pelmox::platform
