// The bodies of the 29 commands that the pages call, one function per command. The command
// table (command_table.cpp) reads each call's arguments, hands them to the body in the order
// declared here and turns the body's Result into the call's one answer:
//   Result<void>          -> null
//   Result<OrderedJson>   -> the value as compact JSON (member order kept)
//   Result<bool>          -> true / false
//   Result<std::string>   -> a JSON string
//   Result<Bytes>         -> raw bytes (an ArrayBuffer in the page)
//   a Failure             -> the call rejects with its text, shown to the user unchanged
//
// Synchronous bodies run on the main thread; asynchronous ones (returning runtime::Task) run
// as tasks on the run time's workers and hand blocking work to runtime::blocking. A managed
// state arrives by reference: it is registered once and lives until the program ends.
//
// Wiring a body: define the function with exactly this signature in the file of its feature
// (for example src/main/scanner_commands.cpp), delete its stub from
// command_bodies_pending.cpp, and add a test of the body itself; the table needs no change.
// To change a signature, change it here, in the table's line for the command and in the
// table's tests together.
#pragma once

#include "backend_manager/studio.hpp"
#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "main/hotkey_state.hpp"
#include "updater/updater_state.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace pelmox::main::commands {

using backend_manager::Studio;
using framework::AppHandle;
using framework::Bytes;
using framework::Json;
using framework::Result;
using runtime::Task;
using updater::UpdaterState;
using OrderedJson = nlohmann::ordered_json;

// The answer of a command whose body is not built yet.
inline constexpr const char* kNotYetAvailableText = "Команда пока недоступна.";

// --- Main thread ------------------------------------------------------------------------------

// Results: the HotkeyStatus as JSON.
Result<OrderedJson> save_hotkeys(const AppHandle& app, HotkeyState& state, std::string scan_key,
                                 std::string clear_key);
Result<OrderedJson> hotkey_status(const AppHandle& app, HotkeyState& state);
Result<void> pause_hotkeys(const AppHandle& app, HotkeyState& state, bool paused);
Result<void> open_environment(Studio& studio);
// `window` is the label of the calling window, as the framework knows it.
Result<void> set_window_theme(const AppHandle& app, const std::string& window, std::string theme);
// `pads`: the page's list as it came (either JSON form of a pad binding). Once the pad binding
// type exists with a from_json that throws the reader's texts, read it in the table instead.
Result<OrderedJson> save_pad_hotkeys(const AppHandle& app, HotkeyState& state, Json pads);

// --- Run time ---------------------------------------------------------------------------------

Task<Result<void>> stop_backend(Studio& studio);
Task<Result<OrderedJson>> api_get_logs(Studio& studio);
Task<Result<void>> start_backend(Studio& studio);
Task<Result<OrderedJson>> api_get_state(Studio& studio);
Task<Result<OrderedJson>> backend_status(Studio& studio);  // BackendStatus as JSON
Task<Result<void>> set_hq_overlay(AppHandle app, bool visible);
Task<Result<void>> restart_backend(Studio& studio);
Task<Result<OrderedJson>> api_get_cameras(Studio& studio);
// The scanner's JSON answer, or null.
Task<Result<OrderedJson>> api_post_action(Studio& studio, std::string path, std::optional<Json> body);
Task<Result<void>> api_delete_item(Studio& studio, std::string item_id);
Task<Result<bool>> setup_environment(AppHandle app, Studio& studio, bool install_python);
Task<Result<OrderedJson>> check_for_updates(UpdaterState& updater);  // UpdateCheckResult
Task<Result<OrderedJson>> get_local_settings(Studio& studio);       // LocalSettings without the port
Task<Result<OrderedJson>> save_camera_source(Studio& studio, std::optional<std::string> source,
                                             bool mirrored, std::optional<bool> virtual_camera);
Task<Result<void>> open_item_3d_preview(Studio& studio, std::string item_id);
Task<Result<OrderedJson>> api_get_warudo_plugin(Studio& studio);
Task<Result<std::string>> api_get_image_data_url(Studio& studio, std::string path);  // or ""
Task<Result<Bytes>> api_get_item_model_glb(Studio& studio, std::string item_id);
Task<Result<OrderedJson>> api_get_privacy_preview(Studio& studio);
Task<Result<OrderedJson>> api_install_warudo_plugin(Studio& studio);
Task<Result<OrderedJson>> api_install_virtual_camera(Studio& studio);
// On success the application exits right after; the answer may never reach the page.
Task<Result<void>> download_and_install_update(AppHandle app, UpdaterState& updater, Studio& studio,
                                               std::string tag);
Task<Result<OrderedJson>> api_uninstall_virtual_camera(Studio& studio);

}  // namespace pelmox::main::commands
