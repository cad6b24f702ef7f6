// The global hotkeys: registering the settings' combinations with the global-shortcut
// facility, the start-up step, applying new settings safely, the status the commands answer,
// and the handler that turns a pressed hotkey into a scanner action.
//
// Everything here runs on the main thread (the facility's registrations and the handler
// included).
#pragma once

#include "framework/app.hpp"
#include "framework/global_shortcuts.hpp"
#include "framework/key_combination.hpp"
#include "framework/result.hpp"
#include "hotkeys/hotkey_config.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::hotkeys {

// Each followed by the facility's text form of the combination and kCombinationClose.
inline constexpr std::string_view kRegisterFailedText = "Не удалось зарегистрировать горячую клавишу «";
inline constexpr std::string_view kUnregisterFailedText = "Не удалось снять назначение горячей клавиши «";
inline constexpr std::string_view kCombinationClose = "».";
// Between the cause of a failed save and the failure of putting the old registrations back.
inline constexpr std::string_view kRestoreFailedText = " Не удалось восстановить прежние назначения. ";

// The answer of the hotkey commands.
struct HotkeyStatus {
  bool scan = false;   // the scan key parses and its combination is registered
  bool clear = false;  // the same for the clear key
  std::string scan_key;
  std::string clear_key;
  std::vector<PadBinding> pads;
};

// {"scan", "clear", "scan_key", "clear_key", "pads": [{"item_id", "key"}, ...]} in this order.
nlohmann::ordered_json hotkey_status_json(const HotkeyStatus& status);

HotkeyStatus build_hotkey_status(const framework::AppHandle& app, const HotkeyConfig& config);

// Registers the combination with on_hotkey_pressed as its handler. Failure: the registration
// text naming the combination (the facility's reason is dropped).
framework::Result<void> register_hotkey(const framework::AppHandle& app, const framework::KeyCombination& combination);

// Moves the registrations from `old_list` to `new_list`: first each new combination that is
// not registered is registered (the first failure ends it there), then each old one that is
// not in the new list and is registered is released (the first failure ends it there).
framework::Result<void> reregister_hotkeys(const framework::AppHandle& app,
                                           const std::vector<framework::KeyCombination>& old_list,
                                           const std::vector<framework::KeyCombination>& new_list);

// What a pressed binding does with its action's path: the Studio posts it to the scanner in
// the background, only while it runs the scanner as its own child.
using StartHotkeyAction = std::function<void(const framework::AppHandle& app, std::string path)>;

// Where the pressed-hotkey handler finds StartHotkeyAction (a managed state of its own, set by
// init_hotkeys).
struct HotkeyActionRoute {
  StartHotkeyAction start;
};

// The setup step's hotkey step: clears what a killed save left beside the file, loads the file,
// turns the settings into combinations (the one failure, which fails the setup), registers
// HotkeyState and then every combination. A combination that cannot be registered is written
// to standard error and start-up goes on.
// `start_action` is what a pressed binding does with its path.
framework::Result<void> init_hotkeys(const framework::AppHandle& app, StartHotkeyAction start_action);

// Makes `next` the current settings, with `current` being the settings inside the held lock:
// registrations first, the file second, the state last. On any failure the earlier
// registrations are put back and `current` stays as it was.
framework::Result<HotkeyStatus> apply_hotkey_config(const framework::AppHandle& app, HotkeyConfig& current,
                                                    HotkeyConfig next);

// The one handler of every registered combination: a press (never a release) of a bound
// combination hands its action's path to the StartHotkeyAction of init_hotkeys. A press that
// arrives while a command holds the settings is dropped.
void on_hotkey_pressed(const framework::AppHandle& app, const framework::KeyCombination& combination,
                       framework::KeyState state);

}  // namespace pelmox::hotkeys
