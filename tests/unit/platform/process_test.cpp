/*
 * Checks the process layer against real children: arguments and environment arrive as given,
 * output can be captured or sent to a file, and failed starts report the system's error with a
 * kind. It also checks exit codes and signals, large output on both streams, and time limits that
 * kill the whole process group. Other tests cover background grandchildren that keep the output
 * pipe open, which descriptors a child inherits, and a dropped Child killing its process. Several
 * tests read /proc to see a child's state from outside, so they need Linux.
 */
#include "platform/process.hpp"

#include "support/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using pelmox::platform::Child;
using pelmox::platform::ErrorKind;
using pelmox::platform::GroupMode;
using pelmox::platform::run;
using pelmox::platform::RunResult;
using pelmox::platform::SpawnOptions;
using pelmox::platform::Stdio;
using pelmox::platform::UniqueFd;

namespace {

// Standard output is captured and standard error keeps its default. The script is one argument, so
// only sh splits and expands it.
SpawnOptions shell(std::string script) {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  options.out = Stdio::capture;
  return options;
}

// Running or stopped, not a zombie (an orphan's zombie waits for whoever adopted it).
bool process_exists(pid_t pid) {
  // Gone from /proc means the process was reaped, so this returns false. The state letter follows
  // the ")" that closes the command name. rfind is used because the name itself may hold ")": in
  // "7 (a) b) S", the last ")" is followed by " S".
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Runs a child that must start; how it ended.
RunResult run_started(const SpawnOptions& options, std::chrono::milliseconds limit) {
  // On a failed start the test is marked failed and an empty RunResult comes back, so the caller's
  // own checks fail instead of reading a missing value.
  auto result = run(options, limit);
  EXPECT_TRUE(result) << result.error();
  if (!result) return RunResult{};
  return std::move(result.value());
}

}  // namespace

// printf reuses "%s|" for each argument, so the empty last argument still adds "|". "$HOME" stays
// literal because no shell runs.
TEST(Process, ArgumentsReachTheChildUnsplitAndUnexpanded) {
  SpawnOptions options;
  options.program = "printf";  // found through PATH
  options.args = {"%s|", "a b", "$HOME", "'\"", ""};
  options.out = Stdio::capture;
  auto result = run_started(options, 10s);
  ASSERT_TRUE(result.success());
  EXPECT_EQ(result.out, "a b|$HOME|'\"||");
}

TEST(Process, EnvironmentFolderAndNullStdinAreAsAsked) {
  ::setenv("PELMOX_PROCESS_TEST", "leaked", 1);
  auto options = shell("pwd; echo \"$ONLY|${PELMOX_PROCESS_TEST:-unset}\"; cat; echo end");
  // The given list replaces the whole environment, so the variable set in ours reads as "unset".
  // PATH is listed so that sh can still find cat.
  options.environment = std::vector<std::string>{"ONLY=one value", "PATH=/usr/bin:/bin"};
  options.cwd = "/tmp";
  auto result = run_started(options, 10s);
  ::unsetenv("PELMOX_PROCESS_TEST");
  ASSERT_TRUE(result.success());
  // cat met end-of-file at once: standard input is the null device, not ours.
  EXPECT_EQ(result.out, "/tmp\none value|unset\nend\n");
}

TEST(Process, BothStreamsCanGoIntoOneFileAfterWhatItHolds) {
  // With O_APPEND every write lands at the end of the file, the parent's and the child's alike, so
  // the child's lines follow "before\n" instead of overwriting it.
  char name[] = "/tmp/pelmox-process-log-XXXXXX";
  UniqueFd log(::mkostemp(name, O_CLOEXEC | O_APPEND));
  ASSERT_TRUE(log);
  ASSERT_EQ(::write(log.get(), "before\n", 7), 7);
  auto options = shell("echo out; echo err >&2; echo out2");
  options.out = Stdio::file;
  options.err = Stdio::file;
  // Both streams share one descriptor, so their lines interleave in the order the script wrote
  // them.
  options.out_file = log.get();
  options.err_file = log.get();
  auto result = run_started(options, 10s);
  std::ifstream file(name);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ::unlink(name);
  ASSERT_TRUE(result.success());
  EXPECT_EQ(text, "before\nout\nerr\nout2\n");
  // The parent's descriptor stays open and usable.
  EXPECT_EQ(::write(log.get(), "x", 1), 1);
}

// Each case must give the same kind and text from spawn and from run. A missing program and a
// missing working folder both give error 2, and a file without execute permission or a folder both
// give error 13. A piped standard input is refused with error 22 before any child exists.
TEST(Process, StartFailuresCarryTheSystemsErrorAndItsKind) {
  pelmox::test::TempFolder folder;
  const auto not_executable = folder.path() / "python";
  pelmox::test::write_file(not_executable, "#!/bin/sh\n");
  auto program = [](std::filesystem::path path, std::filesystem::path cwd = {}, Stdio in = Stdio::null) {
    SpawnOptions options;
    options.program = std::move(path);
    options.cwd = std::move(cwd);
    options.in = in;
    return options;
  };
  struct Case {
    const char* what;
    SpawnOptions options;
    ErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"a missing program", program("/nonexistent/python"), ErrorKind::not_found,
       "No such file or directory (os error 2)"},
      {"a missing working folder", program("/bin/true", "/nonexistent-folder"), ErrorKind::not_found,
       "No such file or directory (os error 2)"},
      {"a file without execute permission", program(not_executable), ErrorKind::rejected,
       "Permission denied (os error 13)"},
      {"a folder as the program", program(folder.path()), ErrorKind::rejected, "Permission denied (os error 13)"},
      {"standard input asked as a pipe", program("/bin/true", {}, Stdio::capture), ErrorKind::process,
       "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    auto child = pelmox::platform::spawn(c.options);
    ASSERT_FALSE(child) << c.what;
    EXPECT_EQ(child.kind(), c.kind) << c.what;
    EXPECT_EQ(child.error(), c.text) << c.what;
    auto result = run(c.options, 5s);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.kind(), c.kind) << c.what;
    EXPECT_EQ(result.error(), c.text) << c.what;
  }
}

// A shell that kills itself with SIGTERM has not exited: only the signal is set.
TEST(Process, ExitCodesAndSignalsAreReported) {
  auto code = run_started(shell("exit 3"), 5s);
  EXPECT_FALSE(code.success());
  EXPECT_TRUE(code.status.exited);
  EXPECT_EQ(code.status.code, 3);

  auto killed = run_started(shell("kill -TERM $$"), 5s);
  EXPECT_FALSE(killed.status.exited);
  EXPECT_EQ(killed.status.signal, SIGTERM);
}

// Each megabyte is far more than a pipe holds. A reader that drained one stream before the other
// would leave the child blocked, and the 10 s bound would catch it.
TEST(Process, LargeOutputOnBothStreamsDoesNotStall) {
  auto options = shell("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; head -c 5 /dev/zero");
  options.err = Stdio::capture;
  auto start = std::chrono::steady_clock::now();
  auto result = run_started(options, 20s);
  ASSERT_TRUE(result.success());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out.size(), 1048576u + 5u);
  EXPECT_EQ(result.err.size(), 1048576u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Process, ChildPastItsLimitIsKilledWithItsGroup) {
  // The grandchild holds the output pipe too; killing the group ends both.
  auto options = shell("sleep 60 & echo $!; wait");
  options.group = GroupMode::new_group;
  auto start = std::chrono::steady_clock::now();
  auto result = run_started(options, 500ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.success());
  EXPECT_EQ(result.status.signal, SIGKILL);
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 5s);
  // stoi stops at the newline that follows the pid.
  pid_t grandchild = std::stoi(result.out);
  // Polls for up to 1 s (100 × 10 ms) while init reaps the killed grandchild.
  for (int i = 0; i < 100 && process_exists(grandchild); ++i) std::this_thread::sleep_for(10ms);
  // The grandchild was reparented to init, which reaps it; it must be gone, not running.
  EXPECT_FALSE(process_exists(grandchild));
}

// The background sleep keeps the output pipe open for 5 s. The 4 s bound shows that run returns
// once sh exits rather than waiting for end of file.
TEST(Process, GrandchildKeepingThePipeDoesNotHoldTheCaller) {
  auto options = shell("sleep 5 & echo started");
  auto start = std::chrono::steady_clock::now();
  auto result = run_started(options, 20s);
  EXPECT_TRUE(result.success());
  EXPECT_EQ(result.out, "started\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(Process, OnlyStandardAndPassedDescriptorsReachTheChild) {
  // A descriptor of ours without close-on-exec must still not leak.
  UniqueFd leaky(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(leaky);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);

  // The child's table is read from outside, while it sleeps, so nothing of the looking shows.
  SpawnOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"30"};
  sleeper.out = Stdio::capture;
  // The pipe's write end appears as descriptor 4 in the child, whatever its number is here.
  sleeper.pass_fds = {{write_end.get(), 4}};
  auto child = pelmox::platform::spawn(sleeper);
  ASSERT_TRUE(child) << child.error();
  std::this_thread::sleep_for(300ms);  // past sleep's own start-up (it opens locale files)
  std::set<int> open;
  for (auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child->pid()) + "/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  // The expected set is the three standard streams plus the passed 4; the leaky descriptor must be
  // absent.
  EXPECT_EQ(open, (std::set<int>{0, 1, 2, 4}));

  auto writer = shell("echo passed >&4");
  writer.pass_fds = {{write_end.get(), 4}};
  ASSERT_TRUE(run_started(writer, 10s).success());
  // Once the writer has exited and our copy is closed, the pipe holds exactly the 7 bytes
  // "passed\n". The zeroed buffer supplies the terminator that EXPECT_STREQ needs.
  write_end.reset();
  char buffer[32] = {};
  EXPECT_EQ(::read(read_end.get(), buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "passed\n");
}

TEST(Process, WaitForGivesNothingWhileRunningAndDroppingKills) {
  SpawnOptions options;
  options.program = "/bin/sleep";
  options.args = {"60"};
  pid_t pid;
  {
    auto child = pelmox::platform::spawn(options);
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
    EXPECT_GE(child->pidfd(), 0);
    // wait_for returns an empty value while the child still runs.
    EXPECT_FALSE(child->wait_for(100ms));
    EXPECT_TRUE(process_exists(pid));
  }
  // Leaving the scope destroyed the Child, which killed and reaped the sleep, so no zombie is left
  // for process_exists to see.
  EXPECT_FALSE(process_exists(pid));  // killed and reaped: not even a zombie
}
