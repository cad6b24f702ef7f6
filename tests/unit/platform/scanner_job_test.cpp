#include "platform/scanner_job.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using namespace pelmox::platform;
using namespace std::chrono_literals;

namespace {

// Alive and not a zombie (an orphan's zombie may wait a while for its reaper).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A stand-in scanner that starts a grandchild and prints its pid.
SpawnOptions parent_of_grandchild() {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "sleep 300 & echo $!; exec sleep 300"};
  options.out = Stdio::capture;
  return options;
}

// Reads one line holding a pid from a (possibly non-blocking) pipe, waiting up to 5 s.
pid_t read_pid(int fd) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1 && c == '\n') break;
    if (n == 1) text.push_back(c);
    if (n == 0) break;
  }
  return text.empty() ? -1 : std::stoi(text);
}

// Kills and reaps a forked helper on every way out of a test.
struct ForkedHelper {
  pid_t pid;
  ~ForkedHelper() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      int raw;
      ::waitpid(pid, &raw, 0);
    }
  }
};

}  // namespace

TEST(ScannerJob, ChildrenRunInTheJobsOwnGroupAndDieWithItsClose) {
  auto job = ScannerJob::create();
  ASSERT_TRUE(job) << job.error();
  pid_t group = job->group_id();
  ASSERT_GT(group, 0);
  EXPECT_NE(group, ::getpgrp());

  auto child = job->spawn(parent_of_grandchild());
  ASSERT_TRUE(child) << child.error();
  pid_t grandchild = read_pid(child->stdout_fd());
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(::getpgid(child->pid()), group);
  EXPECT_EQ(::getpgid(grandchild), group);
  EXPECT_FALSE(child->wait_for(100ms));

  job->close();
  auto status = child->wait_for(0ms);  // close() returns only after the kill was sent
  if (!status) status = child->wait_for(1s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(gone_within(grandchild, 2s));
  EXPECT_FALSE(running(group)) << "the guard is reaped by close()";

  auto after_close = job->spawn(parent_of_grandchild());
  ASSERT_FALSE(after_close);
  EXPECT_EQ(after_close.kind(), pelmox::platform::ErrorKind::process);
  EXPECT_EQ(after_close.error(), "Bad file descriptor (os error 9)");
}

TEST(ScannerJob, DiesWithTheProcessThatHoldsIt) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The holder: makes a job, starts the stand-in inside it, reports and waits to be killed.
    auto job = ScannerJob::create();
    if (!job) ::_exit(2);
    auto child = job->spawn(parent_of_grandchild());
    if (!child) ::_exit(3);
    pid_t pids[2] = {child->pid(), read_pid(child->stdout_fd())};
    if (::write(report[1], pids, sizeof pids) != sizeof pids) ::_exit(4);
    for (;;) ::pause();
  }
  ForkedHelper guard{holder};
  ::close(report[1]);
  pid_t pids[2] = {-1, -1};
  ASSERT_EQ(::read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
  ::close(report[0]);
  ASSERT_TRUE(running(pids[0]));
  ASSERT_TRUE(running(pids[1]));

  ::kill(holder, SIGKILL);
  int raw;
  ::waitpid(holder, &raw, 0);
  guard.pid = -1;
  EXPECT_TRUE(gone_within(pids[0], 2s)) << "the scanner outlived its holder";
  EXPECT_TRUE(gone_within(pids[1], 2s)) << "the grandchild outlived its holder";
}

TEST(ScannerJob, AGuardEndedByASignalTakesTheGroupWithIt) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    auto job = ScannerJob::create();
    ASSERT_TRUE(job) << job.error();
    auto child = job->spawn(parent_of_grandchild());
    ASSERT_TRUE(child) << child.error();
    pid_t grandchild = read_pid(child->stdout_fd());
    ASSERT_GT(grandchild, 0);

    // The guard catches signals once it has started its reader; before that, a signal in
    // the first milliseconds of a job ends it the default way.
    std::string guard = std::to_string(job->group_id());
    std::string guard_children = "/proc/" + guard + "/task/" + guard + "/children";
    auto deadline = std::chrono::steady_clock::now() + 2s;
    for (std::string reader; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
      std::ifstream in(guard_children);
      if (in >> reader) break;
    }
    ::kill(job->group_id(), signal);
    auto status = child->wait_for(2s);
    ASSERT_TRUE(status) << "signal " << signal << ": the scanner outlived its guard";
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_TRUE(gone_within(grandchild, 2s)) << "signal " << signal;
  }
}

TEST(ScannerJob, MovingKeepsOneOwnerAndAssigningClosesTheOldJob) {
  auto first = ScannerJob::create();
  auto second = ScannerJob::create();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  SpawnOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"300"};
  auto in_first = first->spawn(sleeper);
  ASSERT_TRUE(in_first);

  ScannerJob moved = std::move(first.value());
  EXPECT_FALSE(first->is_open());
  first = ScannerJob();  // the moved-from job owns nothing: the sleeper lives on
  EXPECT_FALSE(in_first->wait_for(100ms));

  moved = std::move(second.value());  // the old job of `moved` is closed
  auto status = in_first->wait_for(2s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(moved.is_open());
}
