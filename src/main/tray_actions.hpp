// The tray menu's handler and the background scanner actions behind the tray and the hotkeys.
// None of them answers a caller: they report to every page through two events.
#pragma once

#include "framework/app.hpp"
#include "framework/runtime/runtime.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::main {

// Payload: the action path that the scanner accepted (a JSON string).
inline constexpr std::string_view kActionTriggeredEvent = "studio-action-triggered";
// Payload: the Russian text of the step that failed (a JSON string).
inline constexpr std::string_view kActionErrorEvent = "studio-action-error";

// Main thread: one click on a tray menu item, by the item's id. Unknown ids do nothing.
void handle_tray_menu_event(framework::AppHandle app, const std::string& id);

// Starts `post_scanner_action_task` and returns at once.
void spawn_scanner_action(framework::AppHandle app, std::string path, bool only_when_managed);

// Posts the action (no body). With `only_when_managed`, only while the Studio runs the scanner
// as its own child. Emits the triggered event on success, the error event on failure.
runtime::Task<void> post_scanner_action_task(framework::AppHandle app, std::string path, bool only_when_managed);

// Start the scanner once after start-up; restart it from the tray. Only failures are reported.
runtime::Task<void> autostart_scanner_task(framework::AppHandle app);
runtime::Task<void> restart_scanner_task(framework::AppHandle app);

// The tray's exit: takes the overlay down, stops the scanner in order, then exits with 0.
runtime::Task<void> exit_app_task(framework::AppHandle app);

// Emits the error event with the text of a failed step.
void emit_action_error(const framework::AppHandle& app, std::string_view error);

}  // namespace pelmox::main
