// The hotkeys' commands: the page reads and changes the global hotkeys and the pad bindings.
// All four run on the main thread, where the global-shortcut facility lives.
#pragma once

#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/result.hpp"
#include "hotkeys/hotkey_state.hpp"

#include <string>

namespace pelmox::hotkeys {

// Results: the HotkeyStatus as JSON.
framework::Result<framework::OrderedJson> save_hotkeys(const framework::AppHandle& app, HotkeyState& state,
                                                       const std::string& scan_key, const std::string& clear_key);
framework::Result<framework::OrderedJson> hotkey_status(const framework::AppHandle& app, HotkeyState& state);
framework::Result<void> pause_hotkeys(const framework::AppHandle& app, HotkeyState& state, bool paused);
// `pads`: the page's list as it came (either JSON form of a pad binding), read where the call holds it.
framework::Result<framework::OrderedJson> save_pad_hotkeys(const framework::AppHandle& app, HotkeyState& state,
                                                           const framework::OrderedJson& pads);

}  // namespace pelmox::hotkeys
