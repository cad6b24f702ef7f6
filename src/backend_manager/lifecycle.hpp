// When the scanner is started, restarted and stopped, and what the Studio reports about it.
//
// Installed layout: only a scanner the Studio started itself counts; this product's scanner
// found on the port otherwise is another copy of the Studio's and an error. Development
// layout: a scanner a developer started by hand is accepted as it is, but the Studio neither
// restarts nor stops it.
//
// start_scanner, stop_scanner and scanner_status hold the `backend` lock for their whole run
// (scanner_available only in the installed layout, for the reap); a status asked during a
// start or stop waits for it and then sees its outcome.
#pragma once

#include "backend_manager/http_client.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/environment_state.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::backend_manager {

struct ScannerProcessState;
struct ScannerLinkState;
using python_environment::EnvironmentState;

// ---- texts the user sees ----
inline constexpr std::string_view kUpdatingText = "Устанавливается обновление Pelmox.";
inline constexpr std::string_view kRestartForeignScannerText =
    "Сканер запущен отдельно. Перезапустите его из исходного окна.";
inline constexpr std::string_view kStopForeignScannerText =
    "Сканер запущен отдельно. Остановите его из исходного окна.";
inline constexpr std::string_view kSettingsReadIncompleteText = "Не удалось прочитать настройки сканера.";
inline constexpr std::string_view kStopIncompleteText = "Не удалось остановить сканер.";
inline constexpr std::string_view kPortBusyText =
    "Порт сканера занят другой копией Pelmox. Закройте её или измените SERVER_PORT в .env.";
inline constexpr std::string_view kEnvFileMissingText =
    "Сначала заполните файл настроек .env. В репозитории для этого можно запустить setup.bat.";

// "Не удалось запустить Python (<message> (os error <code>)).", from a failed launch (whose
// text is the system's error, platform::system_error_text).
std::string python_start_failed_text(const framework::Failure& launch_failure);

// ---- status ----
inline constexpr std::string_view kStateRunning = "running";
inline constexpr std::string_view kStateStarting = "starting";
inline constexpr std::string_view kStateStopped = "stopped";

struct BackendStatus {
  std::string state;                 // kStateRunning, kStateStarting or kStateStopped
  bool managed = false;              // the Studio manages a child process
  std::optional<std::string> issue;  // only with "stopped"
  bool installed = false;
  bool needs_setup = false;

  bool operator==(const BackendStatus&) const = default;
};

// {"state":…,"managed":…,"issue":…|null,"installed":…,"needs_setup":…}, members in this order.
nlohmann::ordered_json backend_status_json(const BackendStatus& status);

// ---- health probe ----
inline constexpr std::string_view kHealthPath = "/preview/health";
inline constexpr std::string_view kScannerAppName = "tessivork-library";
inline constexpr std::chrono::milliseconds kHealthProbeTimeout{1000};
// A health answer is a few bytes; anything larger is not this product's scanner.
inline constexpr std::size_t kHealthBodyLimit = std::size_t{64} * 1024;

// The scanner request of `path` on the port as read now: a GET without headers and without a
// time-out of its own.
HttpRequest build_scanner_get(const ScannerProcessState& process, std::string_view path);

// True only for a 2xx answer whose whole body is a JSON object with "app" equal to
// "tessivork-library".
bool is_scanner_health_answer(const HttpOutcome& outcome);

// GET /preview/health within 1 s; every failure gives false.
runtime::Task<bool> probe_scanner_health(const ScannerProcessState& process, const ScannerLinkState& link);

// ---- the procedures ----
runtime::Task<framework::Result<void>> start_scanner(const EnvironmentState& environment, ScannerProcessState& process,
                                                     ScannerLinkState& link, bool restart);
runtime::Task<framework::Result<void>> stop_scanner(ScannerProcessState& process, ScannerLinkState& link);
runtime::Task<BackendStatus> scanner_status(const EnvironmentState& environment, ScannerProcessState& process,
                                            const ScannerLinkState& link);
// Development layout: true at once. Installed layout: whether the Studio's own child runs.
runtime::Task<bool> scanner_available(const EnvironmentState& environment, ScannerProcessState& process);

}  // namespace pelmox::backend_manager
