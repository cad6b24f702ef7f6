// Python setup benchmark, two figures:
//   parser    events per second of the pip progress parser over a generated 50 MB pip log,
//             and lines per second through the whole reading path (pipe, log, parser);
//   overhead  the setup's own time beyond its children's: a whole fresh setup against the
//             offline wheel server, minus the same venv creation and pip run made by hand.
//
//   bench_python_setup [runs=3]
#include "python_environment/environment_setup.hpp"
#include "python_environment/pip_progress.hpp"
#include "support/files.hpp"
#include "support/wheel_server.hpp"

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace pelmox;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A pip log as pip prints it with raw progress: per package a Collecting and a Downloading
// line, then a Progress line per 8 KiB chunk, with the usual chatter in between.
std::string generated_log(size_t bytes) {
  std::string log;
  for (int package = 0; log.size() < bytes; ++package) {
    const std::string name = "package" + std::to_string(package);
    const std::uint64_t total = 50'000'000 + package;
    log += "Collecting " + name + "\n";
    log += "  Downloading https://files.example.invalid/packages/" + name +
           "-1.0%2Bcu126-cp312-cp312-linux_x86_64.whl (50.0 MB)\n";
    for (std::uint64_t done = 8192; done < total; done += 8192) {
      log += "Progress " + std::to_string(done) + " of " + std::to_string(total) + "\n";
      if (log.size() >= bytes) break;
    }
    log += "Installing collected packages: " + name + "\n";
  }
  return log;
}

void bench_parser() {
  const std::string log = generated_log(50u << 20);
  std::vector<std::string_view> lines;
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(std::string_view(log).substr(start, end - start));
  }
  python_environment::PipProgressState state(Clock::now());
  size_t events = 0;
  auto start = Clock::now();
  for (auto line : lines) {
    if (python_environment::parse_pip_progress_line(line, python_environment::SetupStage::installing_torch, state,
                                                    Clock::now())) {
      ++events;
    }
  }
  double parse_seconds = seconds_since(start);
  std::printf("parser: %zu lines (%.1f MB), %zu events in %.3f s: %.0f lines/s, %.0f events/s\n", lines.size(),
              log.size() / 1e6, events, parse_seconds, lines.size() / parse_seconds, events / parse_seconds);

  // The whole path: a child writes the log into the pipe, every line goes to the setup log and
  // the parser.
  test::TempFolder folder("pelmox-bench-pip");
  test::write_file(folder.path() / "pip.log", log);
  auto job = platform::ScannerJob::create();
  if (!job) {
    std::printf("reading path: no job: %s\n", job.error().c_str());
    return;
  }
  python_environment::SetupLog setup_log(
      platform::UniqueFd(::open((folder.path() / "setup.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)));
  platform::SpawnOptions cat;
  cat.program = "/bin/cat";
  cat.args = {(folder.path() / "pip.log").string()};
  size_t sent = 0;
  start = Clock::now();
  auto result = python_environment::run_pip_with_progress(
      job.value(), cat, setup_log, [&](const python_environment::SetupProgress&) { ++sent; },
      python_environment::SetupStage::installing_torch);
  double path_seconds = seconds_since(start);
  std::printf("reading path: %s, %zu events in %.3f s: %.0f lines/s, %.1f MB/s\n", result ? "ok" : "failed", sent,
              path_seconds, lines.size() / path_seconds, log.size() / 1e6 / path_seconds);
}

void bench_overhead(int runs) {
  test::WheelServer server({{"bigpkg", 3u << 20}, {"smallpkg", 100}});
  if (!server.running()) return;
  for (const auto& [name, value] : server.pip_variables()) ::setenv(name.c_str(), value.c_str(), 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);
  std::vector<double> setups, by_hand;
  for (int run = 0; run < runs; ++run) {
    test::TempFolder folder("pelmox-bench-setup");
    ::setenv("HOME", folder.path().c_str(), 1);
    const fs::path root = folder.path() / "app";
    test::write_file(root / "backend/main.py", "");
    test::write_file(root / "backend/.env.example", "SERVER_PORT=8765\n");
    test::write_file(root / "backend/requirements.txt", "bigpkg\nsmallpkg\n");
    python_environment::ProjectPaths paths;
    paths.root = root;
    paths.data_dir = folder.path() / "data";
    paths.env_file = paths.data_dir / ".env";
    paths.installed = true;
    paths.requirements_hash = std::string(64, '0');

    auto start = Clock::now();
    auto result = python_environment::setup_environment_task({}, paths, false);
    setups.push_back(seconds_since(start));
    if (!result || !result.value()) {
      std::printf("setup failed: %s\n", result ? "no Python" : result.error().c_str());
      return;
    }

    const std::string venv = (folder.path() / "by-hand").string();
    start = Clock::now();
    std::string command = "/usr/bin/python3.11 -m venv --clear '" + venv + "' >/dev/null && '" + venv +
                          "/bin/python' -m pip --disable-pip-version-check install --progress-bar on -r '" +
                          (root / "backend/requirements.txt").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::printf("pip by hand failed\n");
    by_hand.push_back(seconds_since(start));
  }
  double setup = median(setups), children = median(by_hand);
  std::printf("setup: %.2f s, venv + pip by hand: %.2f s, overhead: %.2f s (%.0f %%), median of %d\n", setup, children,
              setup - children, 100 * (setup - children) / children, runs);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  bench_parser();
  bench_overhead(runs);
}
