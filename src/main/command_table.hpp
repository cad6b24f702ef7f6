// The command table: the framework's command handler for the pages' 29 commands. Each row maps
// a name to the body its feature declares, with where the body's parameters come from
// (main/calling_convention.hpp). Six bodies answer at once on the main thread, the other 23
// run as tasks on the run time; every recognised call gets exactly one answer.
//
// Adding a command: declare and define its body in its feature's folder, then add one row
// below (and its typed wrapper in the page's frontend/src/lib/commands.ts).
#pragma once

#include "api/data_commands.hpp"
#include "api/image_commands.hpp"
#include "api/scanner_actions.hpp"
#include "api/settings_commands.hpp"
#include "api/virtual_camera_commands.hpp"
#include "backend_manager/lifecycle_commands.hpp"
#include "backend_manager/scanner_state.hpp"
#include "backend_manager/snippets.hpp"
#include "framework/app.hpp"
#include "framework/command.hpp"
#include "hotkeys/hotkey_commands.hpp"
#include "hotkeys/hotkey_state.hpp"
#include "main/calling_convention.hpp"
#include "main/hq_overlay.hpp"
#include "main/window_events.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/setup_command.hpp"
#include "updater/update_commands.hpp"
#include "updater/updater_state.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pelmox::main {

// The registered states, each named by the key its error text gives. A row names the states
// its body takes, in the body's order (the environment, the scanner's process, its link).
inline constexpr State<python_environment::EnvironmentState> kEnvironment{"environment"};
inline constexpr State<backend_manager::ScannerProcessState> kScanner{"scanner"};
inline constexpr State<backend_manager::ScannerLinkState> kLink{"link"};
inline constexpr State<updater::UpdaterState> kUpdater{"updater"};
inline constexpr State<hotkeys::HotkeyState> kHotkeys{"state"};

// The table's rows. `choose(name, body)` gives the callable a row runs: the real table passes
// each body through; a test passes bodies of its own with the same signature.
template <class Choose>
std::vector<CommandRow> command_rows(const Choose& choose) {
  const auto sync = [&](std::string_view name, auto body, auto... specs) {
    return now(name, choose(name, body), specs...);
  };
  const auto async = [&](std::string_view name, auto body, auto... specs) {
    return later(name, choose(name, body), specs...);
  };
  // In order of name length, the order in which names are compared.
  return {
      async("stop_backend", &backend_manager::stop_backend, kScanner, kLink),
      async("api_get_logs", &api::api_get_logs, kEnvironment, kScanner, kLink),
      sync("save_hotkeys", &hotkeys::save_hotkeys, App{}, kHotkeys, Arg<std::string>{"scanKey"},
           Arg<std::string>{"clearKey"}),
      async("start_backend", &backend_manager::start_backend, kEnvironment, kScanner, kLink),
      async("api_get_state", &api::api_get_state, kEnvironment, kScanner, kLink),
      sync("hotkey_status", &hotkeys::hotkey_status, App{}, kHotkeys),
      sync("pause_hotkeys", &hotkeys::pause_hotkeys, App{}, kHotkeys, Arg<bool>{"paused"}),
      async("backend_status", &backend_manager::backend_status, kEnvironment, kScanner, kLink),
      async("set_hq_overlay", &set_hq_overlay, App{}, Arg<bool>{"visible"}),
      async("restart_backend", &backend_manager::restart_backend, kEnvironment, kScanner, kLink),
      async("api_get_cameras", &api::api_get_cameras, kEnvironment, kScanner, kLink),
      async("api_post_action", &api::api_post_action, kEnvironment, kScanner, kLink, Arg<std::string>{"path"},
            OptionalArg<framework::OrderedJson>{"body"}),
      async("api_delete_item", &api::api_delete_item, kEnvironment, kScanner, kLink, Arg<std::string>{"itemId"}),
      sync("open_environment", &backend_manager::open_environment, kEnvironment),
      sync("set_window_theme", &set_window_theme, App{}, CallingWindow{}, Arg<std::string>{"theme"}),
      sync("save_pad_hotkeys", &hotkeys::save_pad_hotkeys, App{}, kHotkeys, Arg<framework::OrderedJson>{"pads"}),
      async("setup_environment", &python_environment::setup_environment, App{}, kEnvironment,
            Arg<bool>{"installPython"}),
      async("check_for_updates", &updater::check_for_updates, kUpdater),
      async("get_local_settings", &api::get_local_settings, kEnvironment, kScanner),
      async("save_camera_source", &api::save_camera_source, kEnvironment, kScanner, OptionalArg<std::string>{"source"},
            Arg<bool>{"mirrored"}, OptionalArg<bool>{"virtualCamera"}),
      async("open_item_3d_preview", &api::open_item_3d_preview, kEnvironment, kScanner, kLink,
            Arg<std::string>{"itemId"}),
      async("api_get_warudo_plugin", &api::api_get_warudo_plugin, kEnvironment, kScanner, kLink),
      async("api_get_image_data_url", &api::api_get_image_data_url, kEnvironment, kScanner, kLink,
            Arg<std::string>{"path"}),
      async("api_get_item_model_glb", &api::api_get_item_model_glb, kEnvironment, kScanner, kLink,
            Arg<std::string>{"itemId"}),
      async("api_get_privacy_preview", &api::api_get_privacy_preview, kEnvironment, kScanner, kLink),
      async("api_install_warudo_plugin", &api::api_install_warudo_plugin, kEnvironment, kScanner, kLink),
      async("api_install_virtual_camera", &api::api_install_virtual_camera, kEnvironment, kScanner, kLink),
      async("download_and_install_update", &updater::download_and_install_update, App{}, kUpdater, kEnvironment,
            kScanner, kLink, Arg<std::string>{"tag"}),
      async("api_uninstall_virtual_camera", &api::api_uninstall_virtual_camera, kEnvironment, kScanner, kLink),
  };
}

// The command handler (main thread). Returns false, without answering, for a name that is not
// one of the table's (compared exactly); the framework then answers "Command {} not found".
// An asynchronous command takes the call with it: `call` is left moved-from.
bool dispatch_command(framework::AppHandle& app, framework::Invocation& call);
// The same over other rows (tests).
bool dispatch_command_in(const std::vector<CommandRow>& rows, framework::AppHandle& app, framework::Invocation& call);

}  // namespace pelmox::main
