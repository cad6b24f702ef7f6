/*
 * Starts child processes with posix_spawn and controls them. Its options set the standard streams,
 * the descriptors handed over, the signal state, the process group and the environment. Child owns
 * the pid, a pidfd when the kernel provides one, the parent's ends of the output pipes and the
 * exit status once it is reaped. A cached status means the pid is never waited on twice, and
 * destroying or reassigning an unreaped Child kills and reaps it. collect reads both pipes under a
 * deadline until the child ends. run is spawn followed by collect.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace pelmox::platform {
namespace {

// A start that failed with the system's error `value`: a missing program or folder, one that
// may not be run, or anything else.
Failure start_failure(int value) {
  ErrorKind kind = ErrorKind::process;
  if (value == ENOENT) {
    kind = ErrorKind::not_found;
  } else if (value == EACCES || value == EPERM) {
    kind = ErrorKind::rejected;
  }
  return system_failure(kind, std::error_code(value, std::system_category()));
}

// pidfd_open through syscall. Without the call number it fails with ENOSYS, and Child falls back
// to kill and to polling with short sleeps.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int send_pidfd_signal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Without WUNTRACED only an exit or a fatal signal is expected. Anything else leaves the default
// status.
ExitStatus decode_status(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// posix_spawn's two attribute records, released on every way out.
struct SpawnAttributes {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnAttributes() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Returns 0 or the errno. Both ends are O_CLOEXEC so they do not leak into other programs. The
// dup2 done in the child gives the copy on 1 or 2 without that flag.
int make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read.reset(fds[0]);
  pipe.write.reset(fds[1]);
  // Only the parent's end is non-blocking; the child writes to a plain blocking pipe.
  int flags = ::fcntl(fds[0], F_GETFL);
  ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
  return 0;
}

// Standard stream `target` of the child: the null device, a pipe end, a given descriptor, or
// left alone.
int add_stdio(posix_spawn_file_actions_t& actions, Stdio mode, int target, Pipe& pipe, int file = -1) {
  // stdin may be inherited or the null device only, since capture and file need an output stream.
  // The null device opens for reading on stdin and for writing on 1 and 2. Inherit adds no action.
  switch (mode) {
    case Stdio::file:
      if (target == 0 || file < 0) return EINVAL;
      return posix_spawn_file_actions_adddup2(&actions, file, target);
    case Stdio::inherit:
      return 0;
    case Stdio::null:
      return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    case Stdio::capture:
      if (target == 0) return EINVAL;
      if (int e = make_pipe(pipe)) return e;
      return posix_spawn_file_actions_adddup2(&actions, pipe.write.get(), target);
  }
  // Reached only for a Stdio value outside the cases above.
  return EINVAL;
}

}  // namespace

Child::Child(pid_t pid, UniqueFd pidfd, UniqueFd out, UniqueFd err, bool group_leader)
    : pid_(pid), pidfd_(std::move(pidfd)), out_(std::move(out)), err_(std::move(err)), group_leader_(group_leader) {}

// The source's pid becomes -1, so its destructor neither kills nor waits.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      status_(std::exchange(other.status_, std::nullopt)),
      group_leader_(other.group_leader_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child held now is killed and reaped before the other's is taken over.
    reset();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
    status_ = std::exchange(other.status_, std::nullopt);
    group_leader_ = other.group_leader_;
  }
  return *this;
}

Child::~Child() { reset(); }

// Pipes are closed first, then an unreaped child is killed and waited for, so none is left as a
// zombie.
void Child::reset() {
  out_.reset();
  err_.reset();
  if (pid_ > 0 && !status_) {
    (void)kill(SIGKILL);  // the wait reaps it whether or not the signal was needed
    wait();
  }
  pidfd_.reset();
  pid_ = -1;
  status_.reset();
}

// WNOHANG: a return of 0 means it is still running, and the result is false.
bool Child::try_reap() {
  if (status_) return true;
  if (pid_ <= 0) return false;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    status_ = decode_status(raw);
    return true;
  }
  if (r < 0) {
    // Reaped by someone else (ECHILD): it has ended, how is unknown.
    status_ = ExitStatus{};
    return true;
  }
  return false;
}

// A pidfd becomes readable when the child ends, so poll sleeps in slices of up to 60 s. Without
// one, the child is checked every 10 ms at most. The poll result is ignored and try_reap decides.
// A zero timeout makes a single check.
std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds timeout) {
  if (try_reap()) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return try_reap() ? status_ : std::nullopt;
    if (pidfd_) {
      pollfd p{pidfd_.get(), POLLIN, 0};
      int slice = static_cast<int>(std::min<long long>(left.count(), 60'000));
      ::poll(&p, 1, slice);
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
    if (try_reap()) return status_;
  }
}

// Blocks until the child ends. If waitpid fails, the default status is cached.
ExitStatus Child::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return ExitStatus{};
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, 0);
  } while (r < 0 && errno == EINTR);
  status_ = r == pid_ ? decode_status(raw) : ExitStatus{};
  return *status_;
}

Result<void> Child::kill(int signal) {
  // An unstarted or reaped child makes this a success with nothing sent.
  if (pid_ <= 0 || status_) return {};
  // Until it is reaped the pid cannot be reused, so the plain kill is just as exact.
  if (pidfd_ && send_pidfd_signal(pidfd_.get(), signal) == 0) return {};
  if (::kill(pid_, signal) != 0) return system_failure(ErrorKind::process, last_system_error());
  return {};
}

Result<void> Child::kill_group(int signal) {
  // The negative pid signals the whole group. Only a child spawned as new_group or new_session
  // leads its own group; otherwise only the child is signalled.
  if (pid_ <= 0 || status_ || !group_leader_) return kill(signal);
  if (::kill(-pid_, signal) != 0) return system_failure(ErrorKind::process, last_system_error());
  return {};
}

// A detached thread waits for the child so it does not remain a zombie. This object then forgets
// it and will not kill it.
void Child::detach() {
  out_.reset();
  err_.reset();
  pidfd_.reset();
  if (pid_ > 0 && !status_) {
    std::thread([pid = pid_] {
      int raw;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
  status_.reset();
}

Result<Child> spawn(const SpawnOptions& options) {
  if (options.program.empty()) return start_failure(ENOENT);
  // stdin cannot be captured or taken from a file.
  if (options.in == Stdio::capture || options.in == Stdio::file) return start_failure(EINVAL);

  SpawnAttributes spawn_attributes;
  auto& actions = spawn_attributes.actions;
  auto& attributes = spawn_attributes.attributes;
  Pipe out_pipe, err_pipe;

  if (!options.cwd.empty()) {
    // posix_spawn_file_actions_addchdir_np is a glibc extension: the child changes folder before
    // exec.
    if (int e = posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str())) return start_failure(e);
  }
  if (int e = add_stdio(actions, options.in, 0, out_pipe)) return start_failure(e);
  if (int e = add_stdio(actions, options.out, 1, out_pipe, options.out_file)) return start_failure(e);
  if (int e = add_stdio(actions, options.err, 2, err_pipe, options.err_file)) return start_failure(e);

  // Handed descriptors: copy each above every target first, so one dup2 never overwrites a
  // source that a later one still needs.
  int highest_target = 2;
  // Targets 0 to 2 are the standard streams and cannot be handed over.
  for (auto [from, to] : options.pass_fds) {
    if (to < 3 || from < 0) return start_failure(EINVAL);
    highest_target = std::max(highest_target, to);
  }
  std::vector<UniqueFd> pass_copies;
  // Example: pairs (5→3) and (3→4) give highest_target 4. Without copies, dup2(5,3) would run
  // first and then dup2(3,4) would pass 5's file as 4. The copies sit at 5 or above, out of every
  // target's way. pass_copies keeps them open until spawn returns.
  for (auto [from, to] : options.pass_fds) {
    int copy = ::fcntl(from, F_DUPFD_CLOEXEC, highest_target + 1);
    if (copy < 0) return start_failure(errno);
    pass_copies.emplace_back(copy);
    if (int e = posix_spawn_file_actions_adddup2(&actions, copy, to)) return start_failure(e);
  }
  // Close every other descriptor in the child, whatever its close-on-exec flag.
  for (int fd = 3; fd < highest_target; ++fd) {
    bool passed =
        std::any_of(options.pass_fds.begin(), options.pass_fds.end(), [fd](auto& p) { return p.second == fd; });
    if (!passed) {
      if (int e = posix_spawn_file_actions_addclose(&actions, fd)) return start_failure(e);
    }
  }
  // glibc extension. Everything above the highest target is closed, including the copies and the
  // pipe write ends after their dup2.
  if (int e = posix_spawn_file_actions_addclosefrom_np(&actions, highest_target + 1)) return start_failure(e);

  // The child starts with no blocked signals and every signal at its default, so signals the
  // parent blocks or ignores do not carry over.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // join puts the child into group_id. new_group passes 0, giving the child a group of its own
  // whose id is its pid.
  if (options.group == GroupMode::new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (options.group != GroupMode::inherit) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, options.group == GroupMode::join ? options.group_id : 0);
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::string program = options.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  // argv needs non-const char*, so the arguments are copied into strings this function owns.
  std::vector<std::string> args = options.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_copy;
  std::vector<char*> envp;
  char** env = environ;
  if (options.environment) {
    env_copy = *options.environment;
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = -1;
  // A name without "/" is searched for on PATH through posix_spawnp.
  bool search = program.find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), env)
                  : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) return start_failure(rc);

  // The pidfd may be -1; Child then works through the pid alone.
  UniqueFd pidfd(open_pidfd(pid));
  return Child(pid, std::move(pidfd), std::move(out_pipe.read), std::move(err_pipe.read),
               options.group == GroupMode::new_group || options.group == GroupMode::new_session);
}

RunResult collect(Child& child, std::chrono::milliseconds limit) {
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int fds[2] = {child.stdout_fd(), child.stderr_fd()};
  std::string* sinks[2] = {&result.out, &result.err};
  // A stream that was not captured has descriptor -1 and starts closed.
  bool open[2] = {fds[0] >= 0, fds[1] >= 0};
  char buffer[65536];

  // Reads what is there now; false once the stream reached its end or failed.
  auto drain = [&](int i) {
    // At most 64 reads of 64 KiB, about 4 MiB per call. True means it may be read again, and false
    // means end of file or a failure.
    for (int rounds = 0; rounds < 64; ++rounds) {
      ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;
    }
    return true;  // more is waiting; let the deadline be checked first
  };

  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Both streams are closed, so the rest of the time goes to waiting for the exit.
    if (!open[0] && !open[1]) {
      if (child.wait_for(left)) break;
      continue;
    }
    pollfd polls[3];
    int index[3];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (open[i]) {
        polls[count] = {fds[i], POLLIN, 0};
        index[count++] = i;
      }
    }
    bool watch_exit = child.pidfd() >= 0;
    if (watch_exit) {
      polls[count] = {child.pidfd(), POLLIN, 0};
      index[count++] = -1;
    }
    // With a pidfd, the exit itself wakes poll, so long slices are used. Without one, 20 ms slices
    // notice the exit soon.
    int slice = static_cast<int>(std::min<long long>(left.count(), watch_exit ? 60'000 : 20));
    int ready = ::poll(polls, count, slice);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < count; ++k) {
      // revents also carries POLLHUP and POLLERR. The read then sees the end or the error and
      // marks the stream closed.
      if (index[k] >= 0 && polls[k].revents) open[index[k]] = drain(index[k]);
    }
    // Once the child has ended, take what its pipes still hold and stop: a grandchild that
    // kept the pipe open must not hold the caller until the limit.
    if (child.wait_for(std::chrono::milliseconds(0))) {
      for (int i = 0; i < 2; ++i) {
        if (open[i]) drain(i);
      }
      break;
    }
  }

  // The deadline passed: the group is killed, then the child itself for the case that it leads no
  // group, and the child is reaped.
  if (!child.finished()) {
    result.timed_out = true;
    // Failures change nothing here: the wait below reaps the child either way.
    (void)child.kill_group(SIGKILL);
    (void)child.kill(SIGKILL);
    child.wait();
  }
  // Always set here, by a reap in the loop or by the wait above.
  result.status = *child.status();
  return result;
}

Result<RunResult> run(const SpawnOptions& options, std::chrono::milliseconds limit) {
  auto child = spawn(options);
  if (!child) return child.failure();
  return collect(child.value(), limit);
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  // Copies each "NAME=value" string of this process's environment.
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

}  // namespace pelmox::platform
