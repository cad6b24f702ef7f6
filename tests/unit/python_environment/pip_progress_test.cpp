/*
 * Checks how pip output lines become setup progress events, and how pip is run with its output
 * logged. parse_pip_progress_line reads one line at a time against a PipProgressState. That state
 * carries from line to line the package named by the last Downloading line and the last percent
 * sent with its time, so lines must be fed in order. Events are compared as JSON text from
 * to_json, which fixes the key order. The PipRun fixture runs a Python snippet in pip's place
 * through run_pip_with_progress and gathers the log file and every event the callback receives.
 */
#include "python_environment/pip_progress.hpp"

#include "support/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using pelmox::python_environment::parse_pip_progress_line;
using pelmox::python_environment::PipProgressState;
using pelmox::python_environment::SetupProgress;
using pelmox::python_environment::SetupStage;
using pelmox::python_environment::SteadyTime;
using pelmox::python_environment::to_json;

// Every event in these tests is built for this stage, so the JSON made by event() matches what the
// parser is given.
constexpr auto kStage = SetupStage::installing_dependencies;

// One line fed at a moment (milliseconds after the start) and the event's JSON it must give
// ("" for none).
struct Line {
  // Milliseconds after the start at which the line is read; the hold-back cases depend on the gaps
  // between these.
  int at_ms;
  std::string text;
  std::string event;
};

// Feeds the lines to one state in order, each at its moment; the events as JSON text.
std::vector<std::string> events_of(const std::vector<Line>& lines) {
  // Each line's moment is this start plus its at_ms, so the same start must also seed the state.
  const SteadyTime start{};
  PipProgressState state(start);
  std::vector<std::string> events;
  for (const auto& line : lines) {
    auto event = parse_pip_progress_line(line.text, kStage, state, start + std::chrono::milliseconds(line.at_ms));
    // A line that gives no event is recorded as an empty string, so the result has one entry per
    // line and lines up with the expected list.
    events.push_back(event ? to_json(*event).dump() : "");
  }
  return events;
}

// Builds the expected JSON for the test stage from stage_progress's defaults, overriding the four
// fields; percent keeps its default when none is given.
std::string event(std::optional<int> percent, std::optional<std::uint64_t> downloaded,
                  std::optional<std::uint64_t> total, std::optional<std::string> detail) {
  SetupProgress progress = pelmox::python_environment::stage_progress(kStage);
  // The percent is narrowed to one byte; the tests pass only 0 to 100.
  if (percent) progress.percent = static_cast<std::uint8_t>(*percent);
  progress.downloaded_bytes = downloaded;
  progress.total_bytes = total;
  progress.detail = detail;
  return to_json(progress).dump();
}

// Absent fields are written as null rather than left out, and keys come in a fixed order, so
// comparing whole strings is meaningful.
TEST(PipProgress, EventsKeepTheirKeysInOrderWithNulls) {
  EXPECT_EQ(to_json(pelmox::python_environment::stage_progress(SetupStage::creating_venv)).dump(),
            R"({"stage":"creating_venv","percent":null,"downloaded_bytes":null,"total_bytes":null,"detail":null})");
  EXPECT_EQ(
      event(50, 5, 10, "torch"),
      R"({"stage":"installing_dependencies","percent":50,"downloaded_bytes":5,"total_bytes":10,"detail":"torch"})");
}

// Each case runs on a fresh state. A Progress line gives done * 100 / total, so 5 of 10 gives 50.
// A Downloading line takes the part after the last slash, names the package by what comes before
// the first dash, and sends percent 0. Later Progress lines carry that package as detail.
TEST(PipProgress, LinesBecomeEvents) {
  // Expected event for a Downloading line naming torch: percent 0 and no byte counts.
  const std::string torch0 = event(0, std::nullopt, std::nullopt, "torch");
  // Expected event for the Installing collected packages line: a fixed 98 with a note in place of
  // a package name.
  const std::string unpacking = event(98, std::nullopt, std::nullopt, "Распаковка и установка пакетов…");
  struct Case {
    const char* what;
    // For 18446744073709551615 of 18446744073709551615, the product with 100 overflows, so the
    // largest value divided by the total is used, giving 1. For the same count of 9, that quotient
    // exceeds 100 and is capped at 100.
    std::vector<Line> lines;
    // Hold-back trace: 1% at 10 ms is sent; repeats at 20 and 259 ms fall within 250 ms and are
    // dropped; 260 ms is exactly 250 later and is sent; 2% at 261 ms differs and goes at once. A
    // repeated 100 is never held back.
    std::vector<std::string> events;
  } cases[] = {
      {"an address with an escaped plus, spaces around and a size",
       {{0,
         "   Downloading https://download.pytorch.org/whl/cu126/torch-2.9.1%2Bcu126-cp312-cp312-win_amd64.whl (2.6 GB) "
         " ",
         ""}},
       {torch0}},
      {"the bare file name", {{0, "Downloading torch-2.9.1%2bcu126-cp312-cp312-win_amd64.whl", ""}}, {torch0}},
      {"a name without a dash", {{0, "Downloading numpy", ""}}, {event(0, std::nullopt, std::nullopt, "numpy")}},
      {"metadata files are not packages", {{0, "Downloading torch-2.9.1-cp312-none.whl.metadata (28 kB)", ""}}, {""}},
      {"an address ending in a slash names nothing", {{0, "Downloading https://host/path/", ""}}, {""}},
      {"a file name that starts with a dash names nothing", {{0, "Downloading -1.0.whl", ""}}, {""}},
      {"Progress before any Downloading has no detail",
       {{0, "Progress 5 of 10", ""}},
       {event(50, 5, 10, std::nullopt)}},
      {"0 of 0 gives nothing", {{0, "Progress 0 of 0", ""}}, {""}},
      {"a leading plus is a number; a minus or a word is not",
       {{0, "Progress +3 of 10", ""}, {1, "Progress -3 of 10", ""}, {2, "Progress three of 10", ""}},
       {event(30, 3, 10, std::nullopt), "", ""}},
      {"a count beyond 64 bits is not a number", {{0, "Progress 18446744073709551616 of 10", ""}}, {""}},
      {"a product beyond 64 bits uses the largest value divided by the total",
       {{0, "Progress 18446744073709551615 of 18446744073709551615", ""},
        {1, "Progress 18446744073709551615 of 9", ""}},
       {event(1, 18446744073709551615ull, 18446744073709551615ull, std::nullopt),
        event(100, 18446744073709551615ull, 9, std::nullopt)}},
      {"no ' of ' gives nothing", {{0, "Progress 5/10", ""}}, {""}},
      {"the same percent is held back for 250 ms",
       {{0, "Downloading torch-2.9.1.whl", ""},
        {10, "Progress 1 of 100", ""},
        {20, "Progress 1 of 100", ""},
        {259, "Progress 1 of 100", ""},
        {260, "Progress 1 of 100", ""},
        {261, "Progress 2 of 100", ""}},
       {torch0, event(1, 1, 100, "torch"), "", "", event(1, 1, 100, "torch"), event(2, 2, 100, "torch")}},
      {"above 100 % counts as 100 and is sent every time",
       {{0, "Progress 15 of 10", ""}, {1, "Progress 15 of 10", ""}, {2, "Progress 10 of 10", ""}},
       {event(100, 15, 10, std::nullopt), event(100, 15, 10, std::nullopt), event(100, 10, 10, std::nullopt)}},
      {"a new package starts again from 0",
       {{0, "Downloading torch-2.9.1.whl", ""},
        {1, "Progress 10 of 10", ""},
        {2, "Downloading numpy-2.0.whl", ""},
        {3, "Progress 1 of 10", ""}},
       {torch0, event(100, 10, 10, "torch"), event(0, std::nullopt, std::nullopt, "numpy"), event(10, 1, 10, "numpy")}},
      {"installing gives 98 with the note; lower case gives nothing",
       {{0, "Installing collected packages: torch, numpy", ""}, {1, "installing collected packages: torch", ""}},
       {unpacking, ""}},
      {"after installing, the same 98 from a Progress line waits its 250 ms",
       {{0, "Installing collected packages: a", ""}, {100, "Progress 98 of 100", ""}, {350, "Progress 98 of 100", ""}},
       {unpacking, "", event(98, 98, 100, std::nullopt)}},
      {"bytes that are not UTF-8 are read leniently",
       {{0, "Downloading caf\xe9-1.0.whl", ""}, {1, "\xff\xfe", ""}},
       {event(0, std::nullopt, std::nullopt, "caf\xef\xbf\xbd"), ""}},
      {"other lines give nothing",
       {{0, "Collecting torch", ""}, {1, "Downloading", ""}, {2, "Successfully installed torch", ""}},
       {"", "", ""}},
  };
  // The whole event list is compared, so a missing or extra event fails the case, and the label
  // names which case it was.
  for (const auto& c : cases) EXPECT_EQ(events_of(c.lines), c.events) << c.what;
}

// ---- running pip --------------------------------------------------------------------------

using pelmox::platform::ScannerJob;
using pelmox::python_environment::kPipStartFailedText;
using pelmox::python_environment::kSetupFailedText;
using pelmox::python_environment::run_pip_with_progress;
using pelmox::python_environment::SetupLog;

// Fixture for running a snippet as pip; every callback call is appended to events under the mutex,
// which serializes the pushes.
struct PipRun {
  pelmox::test::TempFolder folder{"pelmox-pip"};
  std::mutex mutex;
  std::vector<SetupProgress> events;

  // Runs `python_code` as if it were pip; the log's text and the result.
  pelmox::framework::Result<void> run(const std::string& python_code, std::string& log_text,
                                      const std::string& program = "/usr/bin/python3") {
    auto job = ScannerJob::create();
    EXPECT_TRUE(job) << job.error();
    auto log_path = folder.path() / "setup.log";
    // O_TRUNC empties the log on each run, so the text read back holds only this run's output;
    // O_CLOEXEC keeps the descriptor out of any spawned child.
    SetupLog log(pelmox::platform::UniqueFd(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)));
    pelmox::platform::SpawnOptions command;
    command.program = program;
    // The prelude binds out and err to the binary buffers of stdout and stderr, so snippets can
    // write raw bytes that are not valid text.
    command.args = {"-c", "import os, sys\nout = sys.stdout.buffer\nerr = sys.stderr.buffer\n" + python_code};
    auto result = run_pip_with_progress(
        job.value(), command, log,
        [this](const SetupProgress& p) {
          std::lock_guard lock(mutex);
          events.push_back(p);
        },
        kStage);
    // The log is read after the call returns, so it holds everything the run wrote.
    log_text = pelmox::test::read_file(log_path);
    return result;
  }
};

TEST(PipRun, BothStreamsReachTheLogAndTheirProgressLinesBecomeEvents) {
  PipRun pip;
  std::string log;
  // A flood of invalid bytes and a 1 MiB line without a line end on the error stream, then
  // more lines on both: none may be lost and nothing may hang.
  auto result = pip.run(R"(
out.write(b'unbuffered=' + os.environ.get('PYTHONUNBUFFERED', '-').encode() + b'\n'); out.flush()
for _ in range(2000): err.write(b'\xff\xfe\xc0' * 100 + b'\n')
err.write(b'L' * (1 << 20)); err.flush()
out.write(b'Downloading http://127.0.0.1/big-1.0-py3-none-any.whl (2 MB)\n'); out.flush()
err.write(b'\nerr after the long line\n'); err.flush()
out.write(b'Progress 2 of 2\nInstalling collected packages: big\n')
)",
                        log);
  ASSERT_TRUE(result) << result.error();
  // The child is expected to see PYTHONUNBUFFERED set to 1, which the first line reports.
  EXPECT_NE(log.find("unbuffered=1\n"), std::string::npos);
  // Invalid bytes are logged byte for byte, even though the parser reads lines leniently.
  EXPECT_NE(log.find("\n\xff\xfe\xc0\xff\xfe\xc0"), std::string::npos) << "raw bytes go to the log as they are";
  // The 1 MiB error line has no line end of its own; the newline that opens the next stderr write
  // ends it, and it must appear whole.
  EXPECT_NE(log.find(std::string(1 << 20, 'L') + "\n"), std::string::npos);
  EXPECT_NE(log.find("\nerr after the long line\n"), std::string::npos);
  // The last stdout write has no flush and still arrives, written when the child exits.
  EXPECT_NE(log.find("\nInstalling collected packages: big\n"), std::string::npos);
  std::vector<std::string> seen;
  for (const auto& e : pip.events) seen.push_back(to_json(e).dump());
  // Exactly three events are expected: Downloading names big from the address, 2 of 2 gives 100
  // for that package, and the install line gives 98 with its note.
  EXPECT_EQ(seen, (std::vector<std::string>{event(0, std::nullopt, std::nullopt, "big"), event(100, 2, 2, "big"),
                                            event(98, std::nullopt, std::nullopt, "Распаковка и установка пакетов…")}));
}

TEST(PipRun, FailuresHaveTheirTexts) {
  PipRun pip;
  std::string log;
  // A nonzero exit gives the setup failure text, while the error stream still reaches the log
  // verbatim.
  auto failed = pip.run("err.write(b'ERROR: No matching distribution found for missing\\n'); sys.exit(1)", log);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kSetupFailedText);
  EXPECT_EQ(log, "ERROR: No matching distribution found for missing\n");

  // A program that cannot be started gives the start failure text instead.
  auto not_started = pip.run("", log, "/nonexistent/python");
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error(), kPipStartFailedText);
}

}  // namespace
