/*
 * Turns the page's camera choices into arguments for the settings script and runs it through
 * backend_manager::run_settings_script, with "read" or "save" as the first argument. The
 * page-facing commands wrap the same calls and convert the resulting LocalSettings into page JSON
 * with local_settings_json. A script failure passes through unchanged, and an unsupported source
 * fails as invalid input before the script runs.
 */
#include "api/settings_commands.hpp"

#include <algorithm>
#include <vector>

namespace pelmox::api {

std::optional<std::string> camera_source_argument(const std::optional<std::string>& source) {
  // An absent source becomes "-", so the script keeps whatever source the file already holds.
  if (!source) return "-";
  const std::string_view text = *source;
  if (text == "obs" || text == "webcam") return std::string(text);
  constexpr std::string_view kNumbered = "webcam:";
  if (!text.starts_with(kNumbered)) return std::nullopt;
  const std::string_view number = text.substr(kNumbered.size());
  // The cap of 10 bounds the number's length: "webcam:0" and "webcam:0123456789" pass, while
  // "webcam:" (no digits) and "webcam:-1" (a non-digit) fail.
  const bool digits = !number.empty() && number.size() <= 10 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return std::nullopt;
  return std::string(text);
}

runtime::Task<Result<backend_manager::LocalSettings>> read_camera_settings(const EnvironmentState& environment,
                                                                           ScannerProcessState& process) {
  std::vector<std::string> arguments{"read"};
  co_return co_await backend_manager::run_settings_script(environment, process, std::move(arguments));
}

runtime::Task<Result<backend_manager::LocalSettings>> save_camera_settings(const EnvironmentState& environment,
                                                                           ScannerProcessState& process,
                                                                           std::optional<std::string> source,
                                                                           bool mirrored,
                                                                           std::optional<bool> virtual_camera) {
  const std::optional<std::string> source_argument = camera_source_argument(source);
  if (!source_argument) co_return fail(ErrorKind::invalid_input, kUnsupportedCameraSource);
  // The argument order is fixed: verb, source, mirror flag, then the virtual-camera flag, where an
  // absent choice becomes "-" just as an absent source does.
  std::vector<std::string> arguments{
      "save",
      *source_argument,
      mirrored ? "true" : "false",
      virtual_camera ? (*virtual_camera ? "true" : "false") : "-",
  };
  co_return co_await backend_manager::run_settings_script(environment, process, std::move(arguments));
}

namespace {

Result<ScannerJson> page_settings(const Result<backend_manager::LocalSettings>& settings) {
  // A failure from the script is passed on as it is; only a successful read is converted for the
  // page.
  if (!settings) return settings.failure();
  return backend_manager::local_settings_json(settings.value());
}

}  // namespace

runtime::Task<Result<ScannerJson>> get_local_settings(const EnvironmentState& environment,
                                                      ScannerProcessState& process) {
  co_return page_settings(co_await read_camera_settings(environment, process));
}

runtime::Task<Result<ScannerJson>> save_camera_source(const EnvironmentState& environment, ScannerProcessState& process,
                                                      std::optional<std::string> source, bool mirrored,
                                                      std::optional<bool> virtual_camera) {
  co_return page_settings(
      co_await save_camera_settings(environment, process, std::move(source), mirrored, virtual_camera));
}

}  // namespace pelmox::api
