/*
 * Launches the fixture scanner for real through launch_scanner_process and checks what the child
 * sees: its own process group, stdin, working folder, argument list and environment. Further tests
 * cover both ways stop_scanner_process ends it, cooperatively through the stop event or by force
 * after about five seconds, and check that the scanner and its own child die with the process
 * holding the job. They also check that a failed launch leaves no child or stop event behind and
 * how reap_scanner_process treats a running and an ended child. The Launcher fixture points
 * XDG_RUNTIME_DIR at a fresh temporary folder once per suite, and runtime_entries lists that
 * folder so tests can compare it before and after a launch. live_children reads /proc to spot
 * leftover child processes.
 */
#include "backend_manager/launcher.hpp"
#include "backend_manager/scanner_state.hpp"
#include "platform/ascii.hpp"
#include "support/fixture_scanner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmox::backend_manager;
using pelmox::testing::FixtureProject;
using pelmox::testing::process_alive;
using pelmox::testing::wait_until;

namespace {

// ---- real launches of the fixture scanner ----

// Stop events of these tests live in a private folder of their own, so that what a launch
// leaves behind can be seen.
class Launcher : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing XXXXXX inside the buffer it is given, so the same string then
  // holds the created folder's name. setenv with overwrite 1 replaces any inherited
  // XDG_RUNTIME_DIR for the whole test process, so every launch in the suite sees this folder.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "pelmox-launcher-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_folder_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  }
  // The error_code overload of remove_all does not throw, so a cleanup failure cannot fail the
  // suite.
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(runtime_folder_, ignored);
  }

  // Only the two PELMOX_ variables are passed. The first test shows that the child's environment
  // then holds exactly these plus PELMOX_STOP_EVENT.
  pelmox::framework::Result<BackendProcess> launch(const FixtureProject& project) {
    return launch_scanner_process(
        project.root(), project.venv_python(),
        {{"PELMOX_DATA_DIR", project.data_dir().string()}, {"PELMOX_ENV_FILE", project.env_file().string()}});
  }
  // Returns nullopt only when the launch itself fails. A scanner that is not healthy within 15 s
  // is recorded as a non-fatal failure together with its log, but it is still returned so the
  // caller keeps ownership of the running process.
  std::optional<BackendProcess> launch_and_wait(const FixtureProject& project) {
    auto process = launch(project);
    EXPECT_TRUE(process) << process.error();
    if (!process) return std::nullopt;
    EXPECT_TRUE(project.wait_healthy(15s)) << project.read_log();
    return std::move(process.value());
  }
  // Full paths are collected into a set, so comparing two calls shows whether a launch left a stop
  // event behind.
  static std::set<fs::path> runtime_entries() {
    std::set<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(runtime_folder_)) entries.insert(entry.path());
    return entries;
  }

  // The member is static because the static suite hooks must reach it. Because it is not declared
  // inline, it needs the out-of-class definition below.
  static fs::path runtime_folder_;
};
fs::path Launcher::runtime_folder_;

// Our live children, from /proc (zombies excluded).
std::set<pid_t> live_children() {
  std::set<pid_t> children;
  // Each thread of this process has its own children file under /proc/self/task, so all of them
  // are read to catch a child forked from any thread.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    pid_t pid;
    // The file holds space-separated pids. Reading stops at the end of the file.
    while (in >> pid) {
      if (process_alive(pid)) children.insert(pid);
    }
  }
  return children;
}

// The two variables set here differ only in case from names the launcher passes or creates. The
// expected environment at 97 holds neither of them, so the child must not receive them. They are
// unset again before any assertion can end the test early.
TEST_F(Launcher, StartsTheScannerHiddenInItsOwnGroupWithTheStudiosEnvironmentRules) {
  FixtureProject project;
  ::setenv("pelmox_data_dir", "must-not-pass", 1);
  ::setenv("Pelmox_Stop_Event", "must-not-pass", 1);
  auto process = launch_and_wait(project);
  ::unsetenv("pelmox_data_dir");
  ::unsetenv("Pelmox_Stop_Event");
  ASSERT_TRUE(process);

  auto info = project.client().info();
  EXPECT_EQ(info["pid"], process->process.pid());
  // The scanner's group differs from the test's group and equals the job's group id, so the job
  // can signal the scanner without reaching this test process.
  EXPECT_NE(info["pgid"].get<pid_t>(), ::getpgrp());
  EXPECT_EQ(info["pgid"].get<pid_t>(), process->job.group_id());
  EXPECT_EQ(info["stdin"], "/dev/null");
  EXPECT_EQ(info["cwd"], project.root().string());
  EXPECT_EQ(info["orig_argv"], (nlohmann::json{project.venv_python().string(), "-B", "-m", "backend", "--auto",
                                               "--auto-pose", "--no-hotkeys"}));
  EXPECT_EQ(info["environment"], (nlohmann::json{{"PELMOX_DATA_DIR", project.data_dir().string()},
                                                 {"PELMOX_ENV_FILE", project.env_file().string()},
                                                 {"PELMOX_STOP_EVENT", process->stop_event.name()}}));
  // The names must be in the order given by comparing their ascii_raised forms.
  auto names = info["environment_names"].get<std::vector<std::string>>();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return pelmox::platform::ascii_raised(a) < pelmox::platform::ascii_raised(b);
  }));
  // The stop event is named by an absolute path and is not yet signalled right after the launch.
  EXPECT_TRUE(fs::path(process->stop_event.name()).is_absolute());
  EXPECT_FALSE(process->stop_event.is_signalled());
}

TEST_F(Launcher, TwoLaunchesUseTwoStopEvents) {
  FixtureProject first_project, second_project;
  auto first = launch(first_project);
  auto second = launch(second_project);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first->stop_event.name(), second->stop_event.name());
}

// A cooperative stop must take under 1 s and leave the scanner's "stopped by event" line in the
// log. Testing symlink_status means the event's path must be gone as a directory entry, with no
// link followed.
TEST_F(Launcher, CooperativeStopEndsTheScannerQuicklyAndRemovesTheEvent) {
  FixtureProject project;
  auto process = launch_and_wait(project);
  ASSERT_TRUE(process);
  pid_t pid = process->process.pid();
  fs::path event = process->stop_event.name();

  auto begun = std::chrono::steady_clock::now();
  stop_scanner_process(std::move(*process));
  auto took = std::chrono::steady_clock::now() - begun;

  EXPECT_LT(took, 1s);
  EXPECT_FALSE(process_alive(pid));
  EXPECT_NE(project.read_log().find("stopped by event"), std::string::npos) << project.read_log();
  EXPECT_FALSE(fs::exists(fs::symlink_status(event)));
}

// The fixture is told to ignore the stop event and to start a grandchild. The bounds 4900 ms to
// 6500 ms bracket the five-second grace period with slack for scheduling. The grandchild gets up
// to 1 s more to die, and the runtime folder must match its state before the launch even after a
// forced end.
TEST_F(Launcher, AScannerThatIgnoresTheEventIsEndedAfterFiveSecondsWithItsChildren) {
  FixtureProject project;
  auto events_before = runtime_entries();
  auto process = launch_and_wait(project);
  ASSERT_TRUE(process);
  auto client = project.client();
  client.control("stop-event", {{"ignore", true}});
  pid_t grandchild = client.control("grandchild")["pid"].get<pid_t>();
  pid_t pid = process->process.pid();

  auto begun = std::chrono::steady_clock::now();
  stop_scanner_process(std::move(*process));
  auto took = std::chrono::steady_clock::now() - begun;

  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 6500ms);
  EXPECT_FALSE(process_alive(pid));
  EXPECT_TRUE(wait_until([&] { return !process_alive(grandchild); }, 1s));
  EXPECT_NE(project.read_log().find("stop event ignored"), std::string::npos);
  EXPECT_EQ(runtime_entries(), events_before);
}

// A forked holder launches the scanner, reports its pid (or -1) through the pipe and then waits.
// Killing the holder with SIGKILL runs no destructor, so the scanner and its child can only end
// because the job is bound to the holder's life.
TEST_F(Launcher, TheScannerAndItsChildDieWithTheProcessThatHoldsTheJob) {
  FixtureProject project;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto process = launch(project);
    pid_t pid = process ? process->process.pid() : -1;
    // On a short write the holder exits at once, and the parent's read below then sees no full
    // pid.
    if (::write(report[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
    for (;;) ::pause();  // killed by the test; no destructor ever runs here
  }
  ::close(report[1]);
  pid_t pid = -1;
  EXPECT_EQ(::read(report[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
  ::close(report[0]);
  // waitpid reaps the killed holder so it does not remain a zombie child of the test.
  auto kill_holder = [holder] {
    ::kill(holder, SIGKILL);
    int raw;
    ::waitpid(holder, &raw, 0);
  };
  // FAIL returns from the test body, so the holder is killed first to leave nothing running.
  if (pid <= 0 || !project.wait_healthy(15s)) {
    kill_holder();
    FAIL() << "the holder did not launch the scanner";
  }
  pid_t grandchild = project.client().control("grandchild")["pid"].get<pid_t>();

  kill_holder();
  EXPECT_TRUE(wait_until([&] { return !process_alive(pid); }, 2s)) << "the scanner outlived the Studio";
  EXPECT_TRUE(wait_until([&] { return !process_alive(grandchild); }, 2s)) << "its child outlived the Studio";
}

// The expected kind is not_found, and the text carries the system's message followed by the errno
// in the form "(os error 2)". Snapshots of the live children and the runtime folder taken before
// the launch must be unchanged after it.
TEST_F(Launcher, AMissingInterpreterFailsWithTheSystemsErrorAndLeavesNothingBehind) {
  FixtureProject project;
  auto before = live_children();
  auto events_before = runtime_entries();
  auto process = launch_scanner_process(project.root(), project.root() / "no-such-python", {});
  ASSERT_FALSE(process);
  EXPECT_EQ(process.kind(), pelmox::framework::ErrorKind::not_found);
  EXPECT_EQ(process.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(live_children(), before) << "a guard or a half-started child is left";
  EXPECT_EQ(runtime_entries(), events_before) << "the stop event is left";
}

// A reap while the child runs keeps both the child and the earlier issue. After the scanner exits
// with code 3 following a 100 ms delay, reaping is repeated until the child is dropped. The issue
// then becomes kScannerExitedText, the grandchild dies and the runtime folder returns to its
// earlier state.
TEST_F(Launcher, ReapForgetsAnEndedChildAndSetsTheIssueButLeavesARunningOneAlone) {
  FixtureProject project;
  auto events_before = runtime_entries();
  BackendState state;
  state.child = launch_and_wait(project);
  ASSERT_TRUE(state.child);
  state.issue = "an earlier issue";

  reap_scanner_process(state);
  EXPECT_TRUE(state.child);
  EXPECT_EQ(state.issue, "an earlier issue");

  auto client = project.client();
  pid_t grandchild = client.control("grandchild")["pid"].get<pid_t>();
  client.control("exit", {{"code", 3}, {"delay_ms", 100}});
  // The end is noticed by a later reap (the process may still be winding down its threads).
  EXPECT_TRUE(wait_until(
      [&] {
        reap_scanner_process(state);
        return !state.child;
      },
      5s));
  EXPECT_EQ(state.issue, std::string(kScannerExitedText));
  // The job went with it: the scanner's own child does not outlive it.
  EXPECT_TRUE(wait_until([&] { return !process_alive(grandchild); }, 2s));
  EXPECT_EQ(runtime_entries(), events_before);
}

}  // namespace
