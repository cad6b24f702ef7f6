/*
 * Drives the scanner lifecycle against fixture projects: scanner_status, start_scanner with and
 * without restart, stop_scanner, scanner_available and probe_scanner_health. In the development
 * layout a scanner started by hand is accepted but never restarted or stopped. In the installed
 * layout the Studio owns its child and treats the environment as prepared while the stamp written
 * by make_studio exists; removing that stamp turns needs_setup on. Helper functions build the
 * FixtureStudio, run each call to its end through run_task, and turn a Result<void> into its error
 * text or nullopt so outcomes compare against the text constants. The locks tests start calls
 * concurrently with start_task to check how the backend lock orders them and that none deadlock.
 */
#include "backend_manager/lifecycle.hpp"

#include "backend_manager/launcher.hpp"
#include "backend_manager/scanner_state.hpp"
#include "backend_manager/snippets.hpp"
#include "support/files.hpp"
#include "support/fixture_studio.hpp"
#include "support/run_task.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmox::backend_manager;
using pelmox::python_environment::ProjectPaths;
using pelmox::testing::FixtureClient;
using pelmox::testing::FixtureOptions;
using pelmox::testing::FixtureProject;
using pelmox::testing::process_alive;
using pelmox::testing::run_task;
using pelmox::testing::start_task;
using pelmox::testing::wait_until;

namespace {

// The same text is stored in paths.requirements_hash and in the stamp file, so the stamp holds
// exactly the hash the paths expect.
constexpr const char* kStampedHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A Studio over a fixture project. Installed: the data folder apart and an environment whose
// stamp says it is prepared.
std::shared_ptr<pelmox::testing::FixtureStudio> make_studio(const FixtureProject& project, bool installed) {
  // The installed flag, hash and stamp are set on the paths before the Studio is built from them.
  ProjectPaths paths = pelmox::testing::paths_of(project);
  paths.installed = installed;
  if (installed) {
    paths.requirements_hash = kStampedHash;
    // Binary mode with no trailing newline makes the stamp file hold exactly the hash's 64
    // characters.
    std::ofstream(pelmox::python_environment::requirements_stamp_path(paths), std::ios::binary) << kStampedHash;
  }
  return pelmox::testing::make_studio(std::move(paths), project.port());
}

// Installed projects keep their data folder apart from the project.
FixtureProject installed_project() { return FixtureProject(FixtureOptions{.separate_data_dir = true}); }

BackendStatus status_of(pelmox::testing::FixtureStudio& studio) {
  return run_task(scanner_status(studio.environment, studio.process, studio.link));
}
// The failure's text, or nothing for a success.
std::optional<std::string> text_of(const pelmox::framework::Result<void>& outcome) {
  if (outcome) return std::nullopt;
  return outcome.error();
}
// restart is false by default. Passing true asks start_scanner to replace a running child.
std::optional<std::string> start(pelmox::testing::FixtureStudio& studio, bool restart = false) {
  return text_of(run_task(start_scanner(studio.environment, studio.process, studio.link, restart)));
}
std::optional<std::string> stop(pelmox::testing::FixtureStudio& studio) {
  return text_of(run_task(stop_scanner(studio.process, studio.link)));
}

// The pid is read under the backend lock, so the state is seen between calls rather than during a
// change. The result is nullopt when no child is held, for example when a hand-started scanner is
// accepted.
std::optional<pid_t> child_pid(pelmox::testing::FixtureStudio& studio) {
  auto task = [&]() -> pelmox::runtime::Task<std::optional<pid_t>> {
    auto backend = co_await studio.process.backend.lock();
    if (!backend->child) co_return std::nullopt;
    co_return backend->child->process.pid();
  };
  return run_task(task());
}

// Each poll asks for a full status, which may probe the scanner, so this waits until the scanner
// answers or the limit (15 s by default) passes.
bool becomes_running(pelmox::testing::FixtureStudio& studio, std::chrono::seconds limit = 15s) {
  return wait_until([&] { return status_of(studio).state == kStateRunning; }, limit);
}

}  // namespace

// ---- pure pieces ----

TEST(BackendStatusJson, KeepsTheMemberOrderAndWritesAnAbsentIssueAsNull) {
  // The braced values follow the order state, managed, issue, installed, needs_setup, and the JSON
  // keeps that order. The issue text is written unchanged, and an absent issue becomes null.
  EXPECT_EQ(
      backend_status_json({std::string(kStateStopped), false, std::string(kScannerExitedText), true, false}).dump(),
      R"({"state":"stopped","managed":false,"issue":"Сканер завершил работу. Подробности на вкладке «Логи».",)"
      R"("installed":true,"needs_setup":false})");
  EXPECT_EQ(backend_status_json({std::string(kStateRunning), true, std::nullopt, false, true}).dump(),
            R"({"state":"running","managed":true,"issue":null,"installed":false,"needs_setup":true})");
}

// The second interpreter is a shell script that the launch is expected to refuse with errno 13.
// The failure's message and code are wrapped in a fixed sentence.
TEST(PythonStartFailedText, NamesTheSystemsMessageAndCodeOfAFailedLaunch) {
  pelmox::test::TempFolder folder;
  const fs::path not_executable = folder.path() / "python";
  pelmox::test::write_file(not_executable, "#!/bin/sh\n");
  struct Case {
    const char* what;
    fs::path interpreter;
    const char* text;
  };
  const Case cases[] = {
      {"a missing interpreter", folder.path() / "no-such-python",
       "Не удалось запустить Python (No such file or directory (os error 2))."},
      {"an interpreter that may not be run", not_executable,
       "Не удалось запустить Python (Permission denied (os error 13))."},
  };
  for (const auto& c : cases) {
    auto launched = launch_scanner_process(folder.path(), c.interpreter, {});
    ASSERT_FALSE(launched) << c.what;
    EXPECT_EQ(python_start_failed_text(launched.failure()), c.text) << c.what;
  }
}

// ---- the health probe against a real listener ----

TEST(HealthProbe, CountsOnlyThisProductsScannerAnsweringInTime) {
  // Each case scripts the fixture's answer to GET kHealthPath. The cases show that only a 2xx
  // answer whose body is a JSON object with the right app text counts, optionally followed by
  // white space, under any content type, within about 1 s. A valid answer padded to 2 MiB fails.
  FixtureProject project;
  project.start_and_wait();
  auto studio = make_studio(project, false);
  auto client = project.client();

  // The padding makes the body about 2 MiB while it stays valid JSON with the right app member, so
  // only its size can make the probe reject it.
  std::string huge = R"({"app":"tessivork-library","pad":")" + std::string(2 * 1024 * 1024, 'x') + R"("})";
  struct Case {
    const char* what;
    nlohmann::json script;  // null: the scanner's own answer
    bool healthy;
  } cases[] = {
      {"the scanner itself", nullptr, true},
      {"another app", {{"body_json", {{"app", "something-else"}}}}, false},
      {"status 500 with the right body", {{"status", 500}, {"body_json", {{"app", "tessivork-library"}}}}, false},
      {"status 204", {{"status", 204}}, false},
      {"not JSON", {{"body", "tessivork-library"}, {"content_type", "application/json"}}, false},
      {"JSON that is not an object", {{"body_json", {"tessivork-library"}}}, false},
      {"app that is not a text", {{"body_json", {{"app", 1}}}}, false},
      {"the right object followed by a NUL and more",
       {{"body", std::string(R"({"app":"tessivork-library"})") + '\0' + " {{{"}},
       false},
      {"the right object followed by white space",
       {{"body", R"({"app":"tessivork-library"} )"
                 "\r\n"}},
       true},
      {"right body under another content type",
       {{"body", R"({"app":"tessivork-library"})"}, {"content_type", nullptr}},
       true},
      {"slower than 1 s", {{"delay_ms", 1500}, {"body_json", {{"app", "tessivork-library"}}}}, false},
      {"a huge body", {{"body", huge}}, false},
  };
  for (const auto& c : cases) {
    // Scripts are cleared before each case, so a case without a script gets the scanner's own
    // answer and not an earlier case's script.
    client.control("scripts/clear");
    if (!c.script.is_null()) {
      auto script = c.script;
      // The method and path are set on a copy because the cases are const.
      script["method"] = "GET";
      script["path"] = std::string(kHealthPath);
      client.script(script);
    }
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(run_task(probe_scanner_health(studio->process, studio->link)), c.healthy) << c.what;
    // Every probe must return within 1500 ms, so the 1500 ms delay case is cut off by the probe's
    // limit rather than waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1500ms) << c.what;
  }
  client.control("scripts/clear");

  // Nothing listening.
  studio->process.set_port(pelmox::testing::free_loopback_port());
  EXPECT_FALSE(run_task(probe_scanner_health(studio->process, studio->link)));
}

// Five slow downloads occupy the Studio's shared client connections. The status must still see the
// scanner running, and every download must then finish successfully.
TEST(HealthProbe, FindsTheScannerRunningWhileEverySharedConnectionCarriesASlowDownload) {
  FixtureProject project;
  project.start_and_wait();
  auto studio = make_studio(project, false);
  auto downloads = pelmox::testing::start_dripping_downloads(*studio->link.client, project, 5);

  EXPECT_EQ(status_of(*studio).state, kStateRunning);

  for (auto& download : downloads) EXPECT_TRUE(download.get());
}

// ---- development layout ----

TEST(DevelopmentLayout, AcceptsAScannerStartedByHandButNeitherRestartsNorStopsIt) {
  FixtureProject project;
  project.start_and_wait();
  auto studio = make_studio(project, false);

  // The start succeeds without launching anything: no child is held, and the status is running but
  // not managed. Restart and stop are refused, the hand-started process stays alive, and the
  // scanner still counts as available.
  EXPECT_EQ(start(*studio), std::nullopt);
  EXPECT_FALSE(child_pid(*studio));
  EXPECT_EQ(status_of(*studio), (BackendStatus{std::string(kStateRunning), false, std::nullopt, false, false}));
  EXPECT_EQ(start(*studio, true), std::string(kRestartForeignScannerText));
  EXPECT_EQ(stop(*studio), std::string(kStopForeignScannerText));
  EXPECT_TRUE(process_alive(project.pid()));
  EXPECT_TRUE(run_task(scanner_available(studio->environment, studio->process)));
}

// In the development layout the scanner counts as available even when none runs. A start then
// launches a child, and the pid the fixture reports must be that child's, which shows the scanner
// answering is the Studio's own.
TEST(DevelopmentLayout, StartsItsOwnScannerWhenNothingAnswersAndIsAlwaysAvailable) {
  FixtureProject project;
  auto studio = make_studio(project, false);
  EXPECT_TRUE(run_task(scanner_available(studio->environment, studio->process)));  // even with nothing running
  EXPECT_EQ(status_of(*studio).state, kStateStopped);

  EXPECT_EQ(start(*studio), std::nullopt);
  ASSERT_TRUE(child_pid(*studio));
  EXPECT_TRUE(becomes_running(*studio));
  EXPECT_EQ(project.client().info()["pid"], *child_pid(*studio));
  EXPECT_EQ(stop(*studio), std::nullopt);
  EXPECT_EQ(status_of(*studio), (BackendStatus{std::string(kStateStopped), false, std::nullopt, false, false}));
}

// ---- installed layout ----

TEST(InstalledLayout, ManagesItsChildThroughStartExitRestartAndStop) {
  FixtureProject project = installed_project();
  auto studio = make_studio(project, true);
  EXPECT_FALSE(run_task(scanner_available(studio->environment, studio->process)));
  EXPECT_EQ(status_of(*studio), (BackendStatus{std::string(kStateStopped), false, std::nullopt, true, false}));

  ASSERT_EQ(start(*studio), std::nullopt);
  auto first = child_pid(*studio);
  ASSERT_TRUE(first);
  EXPECT_TRUE(status_of(*studio).managed);
  ASSERT_TRUE(becomes_running(*studio));
  EXPECT_TRUE(run_task(scanner_available(studio->environment, studio->process)));

  // A second start finds the child and does nothing: no settings read, no request.
  auto client = project.client();
  client.control("journal/clear");
  EXPECT_EQ(start(*studio), std::nullopt);
  EXPECT_EQ(child_pid(*studio), first);
  EXPECT_TRUE(client.requests().empty());

  // The scanner ends by itself: the next status says so, the next start clears it.
  client.control("exit", {{"code", 1}, {"delay_ms", 100}});
  ASSERT_TRUE(wait_until([&] { return status_of(*studio).state == kStateStopped; }, 5s));
  EXPECT_EQ(status_of(*studio),
            (BackendStatus{std::string(kStateStopped), false, std::string(kScannerExitedText), true, false}));
  EXPECT_FALSE(run_task(scanner_available(studio->environment, studio->process)));
  ASSERT_EQ(start(*studio), std::nullopt);
  auto second = child_pid(*studio);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(status_of(*studio).issue, std::nullopt);
  ASSERT_TRUE(becomes_running(*studio));

  // While the environment needs the setup again, no probe is sent: a child is "starting".
  fs::remove(pelmox::python_environment::requirements_stamp_path(studio->environment.paths));
  client.control("journal/clear");
  EXPECT_EQ(status_of(*studio), (BackendStatus{std::string(kStateStarting), true, std::nullopt, true, true}));
  EXPECT_TRUE(client.requests("GET", std::string(kHealthPath)).empty());
  // Writing the stamp back restores the prepared environment for the restart below.
  std::ofstream(pelmox::python_environment::requirements_stamp_path(studio->environment.paths), std::ios::binary)
      << kStampedHash;

  // A restart moves to the port the settings name now, and drops the old session.
  std::uint16_t new_port = pelmox::testing::free_loopback_port();
  // The settings now name a new port, and a session is stored for the old port with a token of 32
  // 'a'. The restart must move current_port to new_port and end the old child, the new child must
  // answer there, and the session must be gone.
  project.write_env("SERVER_PORT=" + std::to_string(new_port) + "\n");
  run_task([&]() -> pelmox::runtime::Task<void> {
    auto session = co_await studio->link.session.lock();
    session->port = studio->process.current_port();
    session->session = std::string(32, 'a');
  }());
  ASSERT_EQ(start(*studio, true), std::nullopt);
  EXPECT_EQ(studio->process.current_port(), new_port);
  EXPECT_FALSE(process_alive(*second));
  EXPECT_TRUE(becomes_running(*studio));
  EXPECT_EQ(FixtureClient(new_port).info()["pid"], *child_pid(*studio));
  EXPECT_FALSE(run_task([&]() -> pelmox::runtime::Task<bool> {
    auto session = co_await studio->link.session.lock();
    co_return session->session.has_value();
  }()));

  auto last = child_pid(*studio);
  // The final stop is cooperative, which the "stopped by event" line in the log shows.
  EXPECT_EQ(stop(*studio), std::nullopt);
  EXPECT_FALSE(process_alive(*last));
  EXPECT_EQ(status_of(*studio), (BackendStatus{std::string(kStateStopped), false, std::nullopt, true, false}));
  EXPECT_NE(project.read_log().find("stopped by event"), std::string::npos);
}

// While another scanner holds the port, a start fails with kPortBusyText and the status keeps that
// text as the issue. Once the port is free, the next start succeeds and clears the issue.
TEST(InstalledLayout, AnotherCopyOnThePortIsAnIssueUntilAStartSucceeds) {
  FixtureProject project = installed_project();
  project.start_and_wait();  // another Studio's scanner, on the port our settings name
  auto studio = make_studio(project, true);

  EXPECT_EQ(start(*studio), std::string(kPortBusyText));
  EXPECT_FALSE(child_pid(*studio));
  EXPECT_EQ(status_of(*studio),
            (BackendStatus{std::string(kStateStopped), false, std::string(kPortBusyText), true, false}));

  project.kill();
  EXPECT_EQ(start(*studio), std::nullopt);
  EXPECT_TRUE(child_pid(*studio));
  EXPECT_EQ(status_of(*studio).issue, std::nullopt);
}

TEST(InstalledLayout, RefusesToStartDuringAnUpdateWhileStopAndStatusStillWork) {
  FixtureProject project = installed_project();
  auto studio = make_studio(project, true);

  run_task([&]() -> pelmox::runtime::Task<void> {
    // The updating flag is set directly under the backend lock. Start and restart are refused,
    // while stop (with nothing to stop) and status still succeed.
    auto backend = co_await studio->process.backend.lock();
    backend->updating = true;
  }());
  EXPECT_EQ(start(*studio), std::string(kUpdatingText));
  EXPECT_EQ(start(*studio, true), std::string(kUpdatingText));
  EXPECT_EQ(stop(*studio), std::nullopt);
  EXPECT_EQ(status_of(*studio).state, kStateStopped);
}

TEST(InstalledLayout, DoesNothingWhileTheEnvironmentNeedsSetup) {
  FixtureProject project = installed_project();
  auto studio = make_studio(project, true);
  fs::remove(pelmox::python_environment::requirements_stamp_path(studio->environment.paths));

  // Without the stamp the start reports success but launches nothing, and the status shows
  // needs_setup.
  EXPECT_EQ(start(*studio), std::nullopt);
  EXPECT_FALSE(child_pid(*studio));
  EXPECT_EQ(status_of(*studio), (BackendStatus{std::string(kStateStopped), false, std::nullopt, true, true}));
}

TEST(DevelopmentLayout, AMissingSettingsFileIsReportedBeforeAnyLaunch) {
  FixtureProject project;
  auto studio = make_studio(project, false);
  // The settings script reads the template alone; the scanner would need the file itself.
  fs::remove(project.env_file());
  // The template gets SERVER_PORT so the settings script can still name a port. The start must
  // still report kEnvFileMissingText and launch no child.
  std::ofstream(project.root() / "backend" / ".env.example", std::ios::app)
      << "\nSERVER_PORT=" << project.port() << "\n";
  EXPECT_EQ(start(*studio), std::string(kEnvFileMissingText));
  EXPECT_FALSE(child_pid(*studio));
}

// ---- locks ----

TEST(Locks, AStatusAskedDuringARestartWaitsAndReportsTheNewChild) {
  FixtureProject project = installed_project();
  auto studio = make_studio(project, true);
  ASSERT_EQ(start(*studio), std::nullopt);
  auto old_pid = child_pid(*studio);
  ASSERT_TRUE(becomes_running(*studio));
  // The old scanner holds on for the full 5 s, so the restart surely holds the lock below.
  project.client().control("stop-event", {{"ignore", true}});

  // start_task runs the restart in the background and returns a future.
  auto restart = start_task(start_scanner(studio->environment, studio->process, studio->link, true));
  // The restart signals the stop holding the backend lock; once the old scanner has seen
  // (and ignored) the event, the status below must queue behind it.
  auto event_ignored = [&] {
    try {
      for (const auto& entry : project.client().journal()) {
        if (entry.value("text", "") == "stop event ignored") return true;
      }
    } catch (const std::exception&) {
    }
    return false;
  };
  ASSERT_TRUE(wait_until(event_ignored, 10s));
  auto status = start_task(scanner_status(studio->environment, studio->process, studio->link));
  // The restart's forced stop takes about five seconds, so a status started after the event was
  // ignored must still be pending 3 s later.
  EXPECT_EQ(status.wait_for(3s), std::future_status::timeout) << "the status did not wait for the restart";

  ASSERT_EQ(restart.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(text_of(restart.get()), std::nullopt);
  ASSERT_EQ(status.wait_for(10s), std::future_status::ready);
  auto seen = status.get();
  // Once the restart finishes, the waiting status reports the new child as managed and not
  // stopped, and the old pid is gone.
  EXPECT_TRUE(seen.managed);
  EXPECT_NE(seen.state, kStateStopped);
  EXPECT_NE(child_pid(*studio), old_pid);
  EXPECT_FALSE(process_alive(*old_pid));
}

TEST(Locks, AHungInterpreterHoldsNoStopOrStatusBehindItsProbe) {
  // Installed layout whose interpreter never answers: each status and start probes it (up to
  // the probe's limit) before taking the backend lock, so a stop meanwhile goes through.
  FixtureProject project = installed_project();
  auto studio = make_studio(project, true);
  const fs::path pid_file = project.folder() / "probe.pid";
  fs::remove(project.venv_python());
  // Each run of the fake interpreter appends its pid to probe.pid and then sleeps, so every
  // interpreter probe hangs. owner_all below makes the script executable.
  std::ofstream(project.venv_python()) << "#!/bin/sh\necho $$ >> '" << pid_file.string() << "'\nexec sleep 1000\n";
  fs::permissions(project.venv_python(), fs::perms::owner_all);

  auto status = start_task(scanner_status(studio->environment, studio->process, studio->link));
  auto started = start_task(start_scanner(studio->environment, studio->process, studio->link, false));
  // Waiting until the file exists ensures at least one probe is hanging before the stop is sent.
  ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file); }, 10s));
  auto stopped = start_task(stop_scanner(studio->process, studio->link));
  const bool stop_went_through = stopped.wait_for(3s) == std::future_status::ready;
  // End the two hung interpreters (the probes would otherwise wait out their limit).
  auto probe_pids = [&] {
    std::vector<pid_t> pids;
    std::ifstream in(pid_file);
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
  };
  // The status and the start each run one probe, so two pids are expected. The wait's outcome is
  // not checked, and whatever pids are listed are killed.
  wait_until([&] { return probe_pids().size() == 2; }, 10s);
  for (pid_t pid : probe_pids()) {
    // The pid > 0 check keeps kill away from pid 0, which would signal this test's whole process
    // group.
    if (pid > 0) ::kill(pid, SIGKILL);
  }
  EXPECT_TRUE(stop_went_through) << "the stop waited behind a status's interpreter probe";
  ASSERT_EQ(status.wait_for(60s), std::future_status::ready);
  // Once its probe is killed, the status reports needs_setup.
  EXPECT_TRUE(status.get().needs_setup);
  ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(started.get().ok());  // setup required: nothing to start
  EXPECT_TRUE(stopped.get().ok());
  EXPECT_FALSE(child_pid(*studio));
}

TEST(Locks, InterleavedStartsStopsRestartsStatusesAndSettingsReadsNeverDeadlock) {
  FixtureProject project;
  auto studio = make_studio(project, false);
  // The fixed seed repeats the same 30 calls and pauses on every run.
  std::mt19937 random(12345);
  std::vector<std::future<void>> calls;
  for (int round = 0; round < 30; ++round) {
    // One of six call kinds is picked for each round.
    switch (random() % 6) {
      case 0:
        calls.push_back(start_task([](pelmox::testing::FixtureStudio& s) -> pelmox::runtime::Task<void> {
          (void)co_await start_scanner(s.environment, s.process, s.link, false);
        }(*studio)));
        break;
      case 1:
        calls.push_back(start_task([](pelmox::testing::FixtureStudio& s) -> pelmox::runtime::Task<void> {
          (void)co_await start_scanner(s.environment, s.process, s.link, true);
        }(*studio)));
        break;
      case 2:
        calls.push_back(start_task([](pelmox::testing::FixtureStudio& s) -> pelmox::runtime::Task<void> {
          (void)co_await stop_scanner(s.process, s.link);
        }(*studio)));
        break;
      case 3:
        calls.push_back(start_task([](pelmox::testing::FixtureStudio& s) -> pelmox::runtime::Task<void> {
          BackendStatus status = co_await scanner_status(s.environment, s.process, s.link);  // named: see runtime.hpp
          (void)status;
        }(*studio)));
        break;
      case 4:
        calls.push_back(start_task([](pelmox::testing::FixtureStudio& s) -> pelmox::runtime::Task<void> {
          std::vector<std::string> arguments{"read"};
          (void)co_await run_settings_script(s.environment, s.process, std::move(arguments));
        }(*studio)));
        break;
      default:
        calls.push_back(start_task([](pelmox::testing::FixtureStudio& s) -> pelmox::runtime::Task<void> {
          (void)co_await scanner_available(s.environment, s.process);
          (void)co_await probe_scanner_health(s.process, s.link);
        }(*studio)));
        break;
    }
    // A random pause of 0 to 59 ms lets the calls overlap in varied ways.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
  }
  for (auto& call : calls) {
    // Each call gets up to 180 s. get rethrows any exception the call ended with.
    ASSERT_EQ(call.wait_for(180s), std::future_status::ready) << "a call never finished: deadlock";
    call.get();
  }
  // Whatever the interleaving, the Studio is left consistent: one stop ends what runs.
  auto last = child_pid(*studio);
  EXPECT_EQ(stop(*studio), std::nullopt);
  // last is nullopt when the calls left nothing running, and then there is no process to check.
  if (last) {
    EXPECT_FALSE(process_alive(*last));
  }
  EXPECT_FALSE(child_pid(*studio));
}
