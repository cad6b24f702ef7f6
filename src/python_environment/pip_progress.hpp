// Running pip with progress: every line pip prints goes to the setup log, and the lines that
// matter become progress events (which package is downloading, how far, and when pip has
// moved on to unpacking).
#pragma once

#include "framework/result.hpp"
#include "platform/process.hpp"
#include "platform/scanner_job.hpp"
#include "python_environment/setup_log.hpp"
#include "python_environment/setup_progress.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::python_environment {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr const char* kPipStartFailedText = "Не удалось запустить установку зависимостей Python.";
inline constexpr const char* kSetupFailedText =
    "Не удалось подготовить окружение Python. Подробности в logs/setup.log.";
inline constexpr const char* kUnpackingNote = "Распаковка и установка пакетов…";

// An unchanged percent is sent again at most this often (except at 100 %).
inline constexpr std::chrono::milliseconds kProgressRepeatInterval{250};

// What the readers of one pip run remember between lines.
struct PipProgressState {
  explicit PipProgressState(SteadyTime now) : last_emit(now - std::chrono::seconds(5)) {}

  std::optional<std::string> current_package;  // named by the last "Downloading" line
  std::optional<std::uint8_t> last_percent;    // absent: none sent since the package changed
  SteadyTime last_emit;                        // the last event that changed the state
};

// One line of pip's output at time `now`: the event it gives, if any, with `state` updated.
// Bytes that are not UTF-8 are read leniently.
std::optional<SetupProgress> parse_pip_progress_line(std::string_view line, SetupStage stage, PipProgressState& state,
                                                     SteadyTime now);

// Runs pip (`command` fully built: program, arguments, working folder) inside `job` with
// PYTHONUNBUFFERED=1, reading both its streams to their end, line by line, into `log` and
// `sink`. Fails with kPipStartFailedText when pip cannot start, kSetupFailedText when it
// ends with any other code than 0.
framework::Result<void> run_pip_with_progress(const platform::ScannerJob& job, platform::SpawnOptions command,
                                              SetupLog& log, const ProgressSink& sink, SetupStage stage);

}  // namespace pelmox::python_environment
