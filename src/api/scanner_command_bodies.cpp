// The command table's bodies for the scanner bridge, data, image, virtual-camera and camera
// settings commands: each hands its arguments to the operation of its feature.
#include "api/data_commands.hpp"
#include "api/image_commands.hpp"
#include "api/scanner_actions.hpp"
#include "api/settings_commands.hpp"
#include "api/virtual_camera_commands.hpp"
#include "main/command_bodies.hpp"

namespace pelmox::main::commands {
namespace {

// LocalSettings for the page: the four camera members in this order, never the port.
OrderedJson settings_for_page(const backend_manager::LocalSettings& settings) {
  // Built member by member, so the page sees exactly these four in this order; the port is never
  // copied.
  OrderedJson json = OrderedJson::object();
  json["camera_source"] = settings.camera_source;
  json["mirrored"] = settings.mirrored;
  json["virtual_camera"] = settings.virtual_camera;
  json["source_overridden"] = settings.source_overridden;
  return json;
}

// A failure passes through unchanged.
Result<OrderedJson> page_settings(Result<backend_manager::LocalSettings> settings) {
  if (!settings) return settings.failure();
  return settings_for_page(settings.value());
}

}  // namespace

// This body and the plain ones below are not coroutines: each returns the feature operation's task
// itself, with its arguments moved in.
Task<Result<OrderedJson>> api_get_state(Studio& studio) { return api::api_get_state(studio); }

Task<Result<OrderedJson>> api_get_logs(Studio& studio) { return api::api_get_logs(studio); }

Task<Result<OrderedJson>> api_get_cameras(Studio& studio) { return api::api_get_cameras(studio); }

Task<Result<OrderedJson>> api_get_warudo_plugin(Studio& studio) { return api::api_get_warudo_plugin(studio); }

Task<Result<OrderedJson>> api_get_privacy_preview(Studio& studio) { return api::api_get_privacy_preview(studio); }

Task<Result<OrderedJson>> api_install_warudo_plugin(Studio& studio) {
  return api::api_install_warudo_plugin(studio);
}

Task<Result<void>> api_delete_item(Studio& studio, std::string item_id) {
  return api::api_delete_item(studio, std::move(item_id));
}

// A coroutine, unlike its neighbours, because the body is converted on the way in and the answer
// on the way out.
Task<Result<OrderedJson>> api_post_action(Studio& studio, std::string path, std::optional<Json> body) {
  // A JSON null from the page posts no body at all.
  std::optional<OrderedJson> sent;
  // The page's Json is converted to OrderedJson, the type the action takes.
  if (body && !body->is_null()) sent = OrderedJson(*body);
  // The view handed on refers to `path`, a parameter that lives in this frame until the await
  // ends.
  Result<api::ActionAnswer> answer = co_await api::post_scanner_action(studio, path, std::move(sent));
  if (!answer) co_return answer.failure();
  // No answer from the scanner reaches the page as JSON null.
  co_return answer.value() ? std::move(*answer.value()) : OrderedJson(nullptr);
}

Task<Result<std::string>> api_get_image_data_url(Studio& studio, std::string path) {
  return api::api_get_image_data_url(studio, std::move(path));
}

Task<Result<Bytes>> api_get_item_model_glb(Studio& studio, std::string item_id) {
  return api::api_get_item_model_glb(studio, std::move(item_id));
}

Task<Result<void>> open_item_3d_preview(Studio& studio, std::string item_id) {
  return api::open_item_3d_preview(studio, std::move(item_id));
}

Task<Result<OrderedJson>> api_install_virtual_camera(Studio& studio) {
  return api::api_install_virtual_camera(studio);
}

Task<Result<OrderedJson>> api_uninstall_virtual_camera(Studio& studio) {
  return api::api_uninstall_virtual_camera(studio);
}

// Awaited so that the settings can be cut down to the page's four members.
Task<Result<OrderedJson>> get_local_settings(Studio& studio) {
  co_return page_settings(co_await api::get_local_settings(studio));
}

Task<Result<OrderedJson>> save_camera_source(Studio& studio, std::optional<std::string> source, bool mirrored,
                                             std::optional<bool> virtual_camera) {
  // The result of the save is filtered the same way, so a failure passes through and a success
  // shows only the four camera members.
  co_return page_settings(co_await api::save_camera_source(studio, std::move(source), mirrored, virtual_camera));
}

}  // namespace pelmox::main::commands
