// Small Python programs run with the scanner's own interpreter, from the project root, for
// work the Studio cannot do itself or must do while the scanner is down: reading and saving
// the settings file with the scanner's own dotenv parser, the log tail, the camera list and
// the virtual-camera filter registration.
//
// Every run: `<venv python> -B -c <snippet> <arguments...>`, the Studio's environment plus
// PELMOX_DATA_DIR and PELMOX_ENV_FILE, standard input and error on the null device, standard
// output read while the child runs and parsed as one JSON document once it has ended. Each
// run has a time limit; a child past it is killed and the caller gets its usual failure text.
// The Python programs' own error output never reaches the user.
#pragma once

#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/project_paths.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelmox::backend_manager {

struct ScannerProcessState;
using python_environment::EnvironmentState;
using python_environment::ProjectPaths;
using Json = nlohmann::json;

// ---- texts the user sees ----
inline constexpr std::string_view kSettingsScriptFailedText =
    "Не удалось прочитать или сохранить .env. Проверьте окружение Python, SERVER_PORT и настройки камеры.";
inline constexpr std::string_view kEnvFileCreateFailedText = "Не удалось создать файл настроек .env.";
inline constexpr std::string_view kSettingsTaskFailedText = "Не удалось обработать настройки камеры.";
inline constexpr std::string_view kLogReadFailedText = "Не удалось прочитать лог сканера.";
inline constexpr std::string_view kCameraListFailedText = "Не удалось получить список камер.";
inline constexpr std::string_view kFilterSnippetFailedText =
    "Не удалось изменить регистрацию виртуальной камеры (проверьте UAC).";
inline constexpr std::string_view kFilterTaskFailedText = "Не удалось изменить регистрацию виртуальной камеры.";
inline constexpr std::string_view kEnvFileOpenFailedText = "Не удалось открыть файл настроек .env.";
inline constexpr std::string_view kRunSetupFirstText = "Сначала запустите setup.bat.";

// ---- internal failure of a snippet run (never shown; callers give their own text) ----
inline constexpr std::string_view kPythonHelperFailedText = "Python helper failed";
inline constexpr std::string_view kPythonHelperTimedOutText = "Python helper did not finish in time";

// ---- the snippets, one line each, given to "-c" ----
inline constexpr std::string_view kLogTailSnippet =
    "from pathlib import Path; from backend.session_log import read_log_tail; import json, os; "
    "print(json.dumps({'lines': read_log_tail(Path(os.environ['PELMOX_DATA_DIR']) / 'logs' / 'scanner.log')}))";
inline constexpr std::string_view kCameraListSnippet =
    "from backend import virtual_cam; import json; print(json.dumps({'devices': virtual_cam.list_video_devices(), "
    "'virtual_camera': virtual_cam.filter_status(), 'virtual_camera_active': False, 'virtual_camera_error': None}))";
inline constexpr std::string_view kFilterInstallSnippet =
    "from backend import virtual_cam; import json; print(json.dumps({'virtual_camera': virtual_cam.install_filter()}))";
inline constexpr std::string_view kFilterRemovalSnippet =
    "from backend import virtual_cam; import json; "
    "print(json.dumps({'virtual_camera': virtual_cam.uninstall_filter()}))";

// Time limits: the probes, the settings script and the log tail are quick; listing cameras
// and (un)registering the filter may wait for devices or the system.
inline constexpr std::chrono::seconds kQuickSnippetLimit{30};
inline constexpr std::chrono::seconds kSlowSnippetLimit{120};

// What a user-facing operation gives: its value, or the (Russian) text shown instead.
using framework::Failure;
using framework::Result;

// The scanner's port when the settings file names none (or cannot be read).
inline constexpr std::uint16_t kDefaultScannerPort = 8765;

struct LocalSettings {
  std::uint16_t port = kDefaultScannerPort;
  std::string camera_source;  // "obs", "webcam" or "webcam:<1 to 10 digits>"
  bool mirrored = false;
  bool virtual_camera = false;
  bool source_overridden = false;  // CAMERA_SOURCE in the environment decides the source

  bool operator==(const LocalSettings&) const = default;
};

// The settings script's answer: an object with all five members of the right types (any
// order, other members ignored, none of the five twice), or an array of exactly the five
// values in field order. Anything else gives nothing.
std::optional<LocalSettings> read_local_settings(std::string_view json_text);

// The page's view: {"camera_source":…,"mirrored":…,"virtual_camera":…,"source_overridden":…},
// members in this order; the port is never written.
nlohmann::ordered_json local_settings_json(const LocalSettings& settings);

// The settings script, embedded byte for byte from settings_script.py.
std::string_view settings_script();

// The command of one snippet run (exposed for tests and the setup procedure).
platform::SpawnOptions snippet_command(const ProjectPaths& paths, std::string_view snippet,
                                       const std::vector<std::string>& arguments);

// ---- blocking operations ----
// The snippet's output as one JSON document. A failed run: the system's error for a failed start
// (process), kPythonHelperFailedText for a non-zero exit (process), kPythonHelperTimedOutText
// for a run killed at its limit (timed_out), the JSON reader's message for output that is not
// one JSON document (malformed).
Result<Json> run_python_snippet(const ProjectPaths& paths, std::string_view snippet,
                                const std::vector<std::string>& arguments, std::chrono::milliseconds limit);
Result<LocalSettings> run_settings_python(const ProjectPaths& paths, const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds limit = kQuickSnippetLimit);
// ensure_env_file, then the settings script with ["read"].
Result<LocalSettings> read_settings_task(const ProjectPaths& paths);
Result<LocalSettings> settings_script_task(const ProjectPaths& paths, const std::vector<std::string>& arguments);
Result<Json> read_scanner_log_task(const ProjectPaths& paths);
Result<Json> list_cameras_task(const ProjectPaths& paths);
Result<Json> virtual_camera_filter_task(const ProjectPaths& paths, std::string_view snippet);

// ---- asynchronous operations ----
// Under the process state's settings_lock: the settings script on the blocking pool.
runtime::Task<Result<LocalSettings>> run_settings_script(const EnvironmentState& environment,
                                                         ScannerProcessState& process,
                                                         std::vector<std::string> arguments);
// No lock: the filter install (true) or removal (false) snippet on the blocking pool.
runtime::Task<Result<Json>> set_virtual_camera_filter(const EnvironmentState& environment, bool install);

// The body of the synchronous command that opens the settings file, on the main thread:
// create it from its template when missing (installed layout), then hand it to the desktop's
// default text handler with an argument list.
Result<void> open_environment(const EnvironmentState& environment);

}  // namespace pelmox::backend_manager
