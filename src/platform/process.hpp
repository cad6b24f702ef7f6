// Child processes: the one launcher the program uses.
//
// A child is started from an argument list (never a shell line), with standard input on the
// null device unless asked otherwise, and with no descriptor of ours leaking into it: every
// descriptor we create is close-on-exec, and the child closes every descriptor from 3 upward
// except the ones handed to it explicitly in `SpawnOptions::pass_fds`. Signal dispositions and
// the signal mask are reset to the defaults in the child.
#pragma once

#include "platform/result.hpp"
#include "platform/unique_fd.hpp"

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmox::platform {

// Where one standard stream of the child goes.
enum class Stdio {
  null,     // the null device
  capture,  // a pipe read by the parent (stdout / stderr only)
  inherit,  // the parent's own stream
  file,     // a descriptor of the parent (`SpawnOptions::out_file` / `err_file`), e.g. a log
};

// The process group the child is put in.
enum class GroupMode {
  inherit,    // the parent's group
  new_group,  // a new group led by the child (its group id is its pid)
  join,       // the existing group `SpawnOptions::group_id`
  // A new session (setsid) led by the child: no group or terminal of ours, so neither a kill
  // of our group nor the end of our session reaches it.
  new_session,
};

struct SpawnOptions {
  // Absolute path of the program, or a bare name searched through PATH of the Studio's own
  // environment. A relative path with a slash is resolved against `cwd` when that is set.
  std::filesystem::path program;
  // Arguments after argv[0] (argv[0] is `program` as given).
  std::vector<std::string> args;
  // The child's whole environment as "NAME=value" entries; absent: the Studio's own.
  std::optional<std::vector<std::string>> environment;
  // Working folder of the child; empty: the Studio's.
  std::filesystem::path cwd;
  Stdio in = Stdio::null;  // null or inherit
  Stdio out = Stdio::null;
  Stdio err = Stdio::null;
  // For Stdio::file: the parent's descriptors that become the child's standard output and
  // error. They stay the parent's; the child writes through its own copies.
  int out_file = -1;
  int err_file = -1;
  GroupMode group = GroupMode::inherit;
  pid_t group_id = 0;  // for GroupMode::join
  // Descriptors of the parent handed to the child: {parent fd, fd number in the child}.
  // Child numbers must be 3 or above; every other descriptor from 3 up is closed in the child.
  std::vector<std::pair<int, int>> pass_fds;
};

// How a child ended.
struct ExitStatus {
  bool exited = false;  // ended by exit(); `code` holds its status
  int code = -1;
  int signal = 0;  // the signal that ended it, when not `exited`

  bool success() const { return exited && code == 0; }
};

// A started child. Move-only. Dropping a child that was neither waited for to its end nor
// detached kills it (SIGKILL) and reaps it, so no process or zombie outlives its handle.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // A pidfd of the child (readable once it has ended); -1 when the kernel has none.
  int pidfd() const { return pidfd_.get(); }
  // The parent's read ends of captured streams (-1 when not captured). Reading them is the
  // caller's job while the child runs; `collect` does it for the common case.
  int stdout_fd() const { return out_.get(); }
  int stderr_fd() const { return err_.get(); }

  // Whether the child leads its own process group (GroupMode::new_group).
  bool group_leader() const { return group_leader_; }

  // True once the child has been reaped.
  bool finished() const { return status_.has_value(); }
  const std::optional<ExitStatus>& status() const { return status_; }

  // Waits up to `timeout` for the child to end and reaps it. Absent while it still runs.
  // A child that has ended is reaped once; later calls give the same status.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
  // Waits without limit.
  ExitStatus wait();

  // Sends `signal` to the child (through its pidfd, so never to a recycled pid).
  // Does nothing once it has been reaped. Fails with the system's error (kind process) when
  // sending failed.
  Result<void> kill(int signal = SIGKILL);
  // Sends `signal` to the child's whole process group (its pid as group id); meaningful for
  // children started with GroupMode::new_group. Does nothing once it has been reaped.
  Result<void> kill_group(int signal = SIGKILL);

  // Gives up the handle: the child keeps running and is reaped by a background thread.
  void detach();

  // Used by spawn().
  Child(pid_t pid, UniqueFd pidfd, UniqueFd out, UniqueFd err, bool group_leader);

 private:
  bool try_reap();
  void reset();

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  UniqueFd out_;
  UniqueFd err_;
  std::optional<ExitStatus> status_;
  bool group_leader_ = false;
};

// Starts a child. Fails with the system's error (system_error_text) when it cannot: kind
// not_found for a program or working folder that is not there, rejected for one that may not
// be run (no permission), process for anything else (bad options, no resources).
Result<Child> spawn(const SpawnOptions& options);

// The result of running a started child to its end.
struct RunResult {
  ExitStatus status;       // how it ended (after a kill on time-out: the signal)
  bool timed_out = false;  // the time limit expired and the child was killed
  std::string out;         // captured standard output (when Stdio::capture)
  std::string err;         // captured standard error (when Stdio::capture)

  // Ended by itself in time, exit code 0.
  bool success() const { return !timed_out && status.success(); }
};

// Reads the captured streams of `child` while it runs, until both reach end-of-file and the
// child has ended, or until `limit` expires; then the child (its whole group when it leads
// one) is killed with SIGKILL and reaped. Never stalls on a child that writes much.
RunResult collect(Child& child, std::chrono::milliseconds limit);

// spawn + collect; fails as spawn does when the child cannot be started.
Result<RunResult> run(const SpawnOptions& options, std::chrono::milliseconds limit);

// The Studio's own environment as "NAME=value" entries, in the system's order.
std::vector<std::string> current_environment();

}  // namespace pelmox::platform
