// Registering and removing the scanner's virtual camera: through the running scanner (one
// request of up to 120 s, then at most one look at the camera list), or through the filter
// snippet while the scanner does not run.
#pragma once

#include "api/result.hpp"
#include "api/scanner_session.hpp"
#include "api/states.hpp"
#include "framework/runtime/runtime.hpp"

#include <chrono>
#include <string_view>

namespace pelmox::api {

inline constexpr std::chrono::seconds kVirtualCameraTimeout{120};

inline constexpr std::string_view kInstallCancelled = "Установка виртуальной камеры отменена пользователем.";
inline constexpr std::string_view kUninstallCancelled = "Удаление виртуальной камеры отменено пользователем.";
inline constexpr std::string_view kInstallOutcomeUnknown = "Истекло время ожидания установки виртуальной камеры.";
inline constexpr std::string_view kUninstallOutcomeUnknown = "Истекло время ожидания удаления виртуальной камеры.";

// Whether a camera list shows the outcome the command waited for: "virtual_camera"."status"
// is the string "ready" after an install, and a string other than "ready" after a removal.
bool virtual_camera_settled(const ScannerJson& cameras, bool install);

// The install (true) or the removal (false), whose request to the running scanner waits at most
// `wait`; the commands below wait kVirtualCameraTimeout.
runtime::Task<Result<JsonText>> change_virtual_camera(const EnvironmentState& environment, ScannerProcessState& process,
                                                      ScannerLinkState& link, bool install,
                                                      std::chrono::milliseconds wait);

runtime::Task<Result<JsonText>> api_install_virtual_camera(const EnvironmentState& environment,
                                                           ScannerProcessState& process, ScannerLinkState& link);
runtime::Task<Result<JsonText>> api_uninstall_virtual_camera(const EnvironmentState& environment,
                                                             ScannerProcessState& process, ScannerLinkState& link);

}  // namespace pelmox::api
