// The kill-on-close job that holds the scanner and everything it starts: while the Studio
// keeps the job open they run; when the job is closed, or the Studio ends in any way
// (exit, crash, SIGKILL), they are all ended.
//
// On Linux the job is a process group led by a tiny guard process of ours. The guard holds
// the read end of a pipe whose write end is the job's handle in the Studio (close-on-exec,
// so no other child inherits it); when it reads end-of-file, because the handle was closed
// or its owner died, or it is itself asked to end by a signal it can catch, it kills its
// whole group. Children are spawned straight into the group, so none of them ever runs
// outside it. A process that leaves the group on purpose (setsid) escapes the job; the
// scanner does not do that.
#pragma once

#include "platform/process.hpp"
#include "platform/result.hpp"
#include "platform/unique_fd.hpp"

#include <sys/types.h>

namespace pelmox::platform {

class ScannerJob {
 public:
  // A new, empty job (its guard running). Fails with the system's error (kind io for the
  // pipe, as spawn for the guard); no guard or pipe is left behind then.
  static Result<ScannerJob> create();

  ScannerJob() = default;
  ScannerJob(ScannerJob&& other) noexcept = default;
  ScannerJob& operator=(ScannerJob&& other) noexcept;
  ScannerJob(const ScannerJob&) = delete;
  ScannerJob& operator=(const ScannerJob&) = delete;
  ~ScannerJob() { close(); }

  bool is_open() const { return handle_.valid(); }
  // The process group of the job (the guard's pid); -1 once closed.
  pid_t group_id() const { return is_open() ? guard_.pid() : -1; }

  // Starts a child inside the job; `options.group` is ignored. Fails as platform::spawn does,
  // and with kind process ("Bad file descriptor") once the job is closed.
  Result<Child> spawn(SpawnOptions options) const;

  // Closes the job: every process still in it is killed (SIGKILL) before this returns, and
  // the guard is reaped. Safe to call more than once.
  void close();

 private:
  ScannerJob(UniqueFd handle, Child guard) : handle_(std::move(handle)), guard_(std::move(guard)) {}

  UniqueFd handle_;  // the pipe's write end: the job lives while it is open
  Child guard_;
};

}  // namespace pelmox::platform
