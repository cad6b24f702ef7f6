/*
 * Installs or removes the scanner's virtual camera by one of two routes, chosen by the scanner's
 * status. When the scanner is not running, the change goes through set_virtual_camera_filter; when
 * it is running, a changing POST goes to it instead. If that request gets no answer, a single
 * fetch of the camera list and virtual_camera_settled decide whether the change took effect, and
 * the list itself becomes the result. The two api_ commands only fix the direction and the
 * time-out.
 */
#include "api/virtual_camera_commands.hpp"

#include "api/scanner_bridge.hpp"
#include "backend_manager/lifecycle.hpp"
#include "backend_manager/snippets.hpp"

namespace pelmox::api {
namespace {

// Binds each direction to its endpoint and its two failure messages, so change_virtual_camera
// picks one record instead of branching on install at every step.
struct VirtualCameraCommand {
  bool install;
  std::string_view path;
  std::string_view cancelled;
  std::string_view unknown;
};

constexpr VirtualCameraCommand kInstall{true, "/preview/virtual-camera/install", kInstallCancelled,
                                        kInstallOutcomeUnknown};
constexpr VirtualCameraCommand kUninstall{false, "/preview/virtual-camera/uninstall", kUninstallCancelled,
                                          kUninstallOutcomeUnknown};

// Whether the scanner's status is "running" (its health probe answers).
runtime::Task<bool> scanner_is_running(const EnvironmentState& environment, ScannerProcessState& process,
                                       const ScannerLinkState& link) {
  const backend_manager::BackendStatus status = co_await backend_manager::scanner_status(environment, process, link);
  // Any state other than kStateRunning sends the change through the filter route rather than to
  // the scanner.
  co_return status.state == backend_manager::kStateRunning;
}

}  // namespace

runtime::Task<Result<JsonText>> change_virtual_camera(const EnvironmentState& environment, ScannerProcessState& process,
                                                      ScannerLinkState& link, bool install,
                                                      std::chrono::milliseconds wait) {
  const VirtualCameraCommand& command = install ? kInstall : kUninstall;
  if (!co_await scanner_is_running(environment, process, link)) {
    Result<backend_manager::Json> outcome =
        co_await backend_manager::set_virtual_camera_filter(environment, command.install);
    if (!outcome) co_return outcome.failure();
    co_return JsonText::write(outcome.value());
  }

  ChangingRequest request = changing_request("POST", std::string(command.path));
  request.timeout = wait;
  Result<HttpResponse> answer = co_await scanner_request(environment, process, link, std::move(request));
  if (answer) {
    // A 409 answer means the change was cancelled and is reported as rejected with the direction's
    // message; any other status is handed to read_scanner_json.
    if (answer->status() == 409) co_return fail(ErrorKind::rejected, command.cancelled);
    co_return read_scanner_json(answer.value());
  }

  // No answer (time-out, lost connection, no session): the system may still have done it.
  // One look at the camera list decides; there is no polling.
  Result<HttpResponse> cameras = co_await scanner_get(environment, process, link, "/preview/cameras");
  // A failed look and a list that does not show the wanted status both give the same unavailable
  // error with the time-out message, because the outcome is still unknown.
  if (!cameras) co_return fail(ErrorKind::unavailable, command.unknown);
  Result<JsonText> list = read_scanner_json(cameras.value());
  // The one scanner answer the Studio looks into; checked text parses without fail.
  if (!list || !virtual_camera_settled(ScannerJson::parse(list->text()), command.install))
    co_return fail(ErrorKind::unavailable, command.unknown);
  co_return std::move(list).value();
}

bool virtual_camera_settled(const ScannerJson& cameras, bool install) {
  if (!cameras.is_object()) return false;
  const auto camera = cameras.find("virtual_camera");
  if (camera == cameras.end() || !camera->is_object()) return false;
  const auto status = camera->find("status");
  if (status == camera->end() || !status->is_string()) return false;
  return (status->get_ref<const std::string&>() == "ready") == install;
}

runtime::Task<Result<JsonText>> api_install_virtual_camera(const EnvironmentState& environment,
                                                           ScannerProcessState& process, ScannerLinkState& link) {
  return change_virtual_camera(environment, process, link, true, kVirtualCameraTimeout);
}

runtime::Task<Result<JsonText>> api_uninstall_virtual_camera(const EnvironmentState& environment,
                                                             ScannerProcessState& process, ScannerLinkState& link) {
  return change_virtual_camera(environment, process, link, false, kVirtualCameraTimeout);
}

}  // namespace pelmox::api
