#include "api/virtual_camera_commands.hpp"

#include "api/scanner_availability.hpp"
#include "api/scanner_bridge.hpp"
#include "backend_manager/snippets.hpp"
#include "backend_manager/studio.hpp"

namespace pelmox::api {
namespace {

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

runtime::Task<Result<JsonText>> change_virtual_camera(Studio& studio, const VirtualCameraCommand& command) {
  if (!co_await scanner_is_running(studio)) {
    Result<backend_manager::Json> outcome =
        co_await backend_manager::set_virtual_camera_filter(studio, command.install);
    if (!outcome) co_return outcome.failure();
    co_return JsonText::write(outcome.value());
  }

  ChangingRequest request = changing_request("POST", std::string(command.path));
  request.timeout = kVirtualCameraTimeout;
  Result<HttpResponse> answer = co_await scanner_request(studio, std::move(request));
  if (answer) {
    if (answer->status() == 409) co_return fail(ErrorKind::rejected, command.cancelled);
    co_return read_scanner_json(answer.value());
  }

  // No answer (time-out, lost connection, no session): the system may still have done it.
  // One look at the camera list decides; there is no polling.
  Result<HttpResponse> cameras = co_await scanner_get(studio, "/preview/cameras");
  if (!cameras) co_return fail(ErrorKind::unavailable, command.unknown);
  Result<JsonText> list = read_scanner_json(cameras.value());
  // The one scanner answer the Studio looks into; checked text parses without fail.
  if (!list || !virtual_camera_settled(ScannerJson::parse(list->text()), command.install))
    co_return fail(ErrorKind::unavailable, command.unknown);
  co_return std::move(list).value();
}

}  // namespace

bool virtual_camera_settled(const ScannerJson& cameras, bool install) {
  if (!cameras.is_object()) return false;
  const auto camera = cameras.find("virtual_camera");
  if (camera == cameras.end() || !camera->is_object()) return false;
  const auto status = camera->find("status");
  if (status == camera->end() || !status->is_string()) return false;
  return (status->get_ref<const std::string&>() == "ready") == install;
}

runtime::Task<Result<JsonText>> api_install_virtual_camera(Studio& studio) {
  return change_virtual_camera(studio, kInstall);
}

runtime::Task<Result<JsonText>> api_uninstall_virtual_camera(Studio& studio) {
  return change_virtual_camera(studio, kUninstall);
}

}  // namespace pelmox::api
