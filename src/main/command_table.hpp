// The command table: the framework's command handler for the pages' 29 commands. It reads each
// call's arguments, runs six commands at once on the main thread and the other 23 as tasks on
// the run time, and gives every recognised call exactly one answer.
#pragma once

#include "framework/app.hpp"
#include "framework/command.hpp"
#include "main/command_bodies.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace pelmox::main {

// Texts of the calling convention ({} is filled in order).
inline constexpr std::string_view kInvalidArgsText = "invalid args `{}` for command `{}`: {}";
inline constexpr std::string_view kMissingKeyText = "command {} missing required key {}";
inline constexpr std::string_view kBytesPayloadText =
    "command {} expected a value for key {} but the IPC call used a bytes payload";
inline constexpr std::string_view kStateNotManagedText =
    "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
    "this command";
// A body that throws instead of answering (a fault of ours, not of the call).
inline constexpr std::string_view kBodyFaultText = "Внутренняя ошибка команды: ";

// The bodies the table calls, the real ones by default; tests put their own in place.
struct CommandBodies {
#define PELMOX_COMMAND_BODY(name) decltype(&commands::name) name = &commands::name
  PELMOX_COMMAND_BODY(stop_backend);
  PELMOX_COMMAND_BODY(api_get_logs);
  PELMOX_COMMAND_BODY(save_hotkeys);
  PELMOX_COMMAND_BODY(start_backend);
  PELMOX_COMMAND_BODY(api_get_state);
  PELMOX_COMMAND_BODY(hotkey_status);
  PELMOX_COMMAND_BODY(pause_hotkeys);
  PELMOX_COMMAND_BODY(backend_status);
  PELMOX_COMMAND_BODY(set_hq_overlay);
  PELMOX_COMMAND_BODY(restart_backend);
  PELMOX_COMMAND_BODY(api_get_cameras);
  PELMOX_COMMAND_BODY(api_post_action);
  PELMOX_COMMAND_BODY(api_delete_item);
  PELMOX_COMMAND_BODY(open_environment);
  PELMOX_COMMAND_BODY(set_window_theme);
  PELMOX_COMMAND_BODY(save_pad_hotkeys);
  PELMOX_COMMAND_BODY(setup_environment);
  PELMOX_COMMAND_BODY(check_for_updates);
  PELMOX_COMMAND_BODY(get_local_settings);
  PELMOX_COMMAND_BODY(save_camera_source);
  PELMOX_COMMAND_BODY(open_item_3d_preview);
  PELMOX_COMMAND_BODY(api_get_warudo_plugin);
  PELMOX_COMMAND_BODY(api_get_image_data_url);
  PELMOX_COMMAND_BODY(api_get_item_model_glb);
  PELMOX_COMMAND_BODY(api_get_privacy_preview);
  PELMOX_COMMAND_BODY(api_install_warudo_plugin);
  PELMOX_COMMAND_BODY(api_install_virtual_camera);
  PELMOX_COMMAND_BODY(download_and_install_update);
  PELMOX_COMMAND_BODY(api_uninstall_virtual_camera);
#undef PELMOX_COMMAND_BODY
};

// The command handler (main thread). Returns false, without answering, for a name that is not
// one of the table's (compared exactly); the framework then answers "Command {} not found".
// An asynchronous command takes the call with it: `call` is left moved-from.
bool dispatch_command(framework::AppHandle& app, framework::Invocation& call);
// The same with other bodies (tests).
bool dispatch_command_with(const CommandBodies& bodies, framework::AppHandle& app,
                           framework::Invocation& call);

// Fills each {} of `pattern` with the next of `values`.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace pelmox::main
