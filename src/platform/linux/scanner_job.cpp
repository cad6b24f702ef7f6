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

Result<ScannerJob> ScannerJob::create() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return system_failure(ErrorKind::io, {errno, std::generic_category()});
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", kGuardScript, "pelmox-scanner-job"};
  options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
  options.cwd = "/";
  options.group = GroupMode::new_group;
  options.pass_fds = {{read_end.get(), 3}};
  auto guard = platform::spawn(options);
  if (!guard) return guard.failure();  // the pipe closes with its owners
  return ScannerJob(std::move(write_end), std::move(guard.value()));
}

ScannerJob& ScannerJob::operator=(ScannerJob&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::move(other.handle_);
    guard_ = std::move(other.guard_);
  }
  return *this;
}

Result<Child> ScannerJob::spawn(SpawnOptions options) const {
  if (!is_open()) return system_failure(ErrorKind::process, std::make_error_code(std::errc::bad_file_descriptor));
  options.group = GroupMode::join;
  options.group_id = guard_.pid();
  return platform::spawn(options);
}

void ScannerJob::close() {
  if (!handle_) return;
  // Closing the handle is what the guard waits for; killing the group ourselves as well
  // makes the end synchronous. The group id cannot have been recycled: it is the guard's
  // pid, and the guard has not been reaped yet.
  handle_.reset();
  (void)guard_.kill_group(SIGKILL);
  if (!guard_.wait_for(kGuardReapWait)) guard_.detach();
  guard_ = Child();
}

}  // namespace pelmox::platform
