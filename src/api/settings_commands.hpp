// The camera settings of the scanner's settings file, as the page reads and saves them.
#pragma once

#include "api/result.hpp"
#include "api/scanner_session.hpp"
#include "api/states.hpp"
#include "backend_manager/snippets.hpp"
#include "framework/runtime/runtime.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

inline constexpr std::string_view kUnsupportedCameraSource = "Неподдерживаемый источник камеры.";

// The settings script's source argument: "-" to keep the file's source, "obs", "webcam", or
// "webcam:" and 1 to 10 ASCII digits as given. Nothing for any other text (letter case counts).
std::optional<std::string> camera_source_argument(const std::optional<std::string>& source);

runtime::Task<Result<backend_manager::LocalSettings>> read_camera_settings(const EnvironmentState& environment,
                                                                           ScannerProcessState& process);
// Saves, then reads the settings back.
runtime::Task<Result<backend_manager::LocalSettings>> save_camera_settings(const EnvironmentState& environment,
                                                                           ScannerProcessState& process,
                                                                           std::optional<std::string> source,
                                                                           bool mirrored,
                                                                           std::optional<bool> virtual_camera);

// The page's commands: the same, as the page sees the settings (local_settings_json).
runtime::Task<Result<ScannerJson>> get_local_settings(const EnvironmentState& environment,
                                                      ScannerProcessState& process);
runtime::Task<Result<ScannerJson>> save_camera_source(const EnvironmentState& environment, ScannerProcessState& process,
                                                      std::optional<std::string> source, bool mirrored,
                                                      std::optional<bool> virtual_camera);

}  // namespace pelmox::api
