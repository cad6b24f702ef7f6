/*
 * Keeps the global-shortcut registrations in step with the hotkey settings. init_hotkeys loads the
 * settings, manages the action route and HotkeyState, then registers each combination with
 * on_hotkey_pressed as its handler. apply_hotkey_config moves the registrations with
 * reregister_hotkeys, writes the file, and only then replaces the held settings, undoing the
 * registrations on failure. The handler reads the settings under try_lock and calls the route's
 * start action after the guard is gone. Every call to the facility goes through shortcuts(), which
 * ends the program when the facility is absent.
 */
#include "hotkeys/hotkeys.hpp"

#include "hotkeys/hotkey_bindings.hpp"
#include "hotkeys/hotkey_state.hpp"
#include "platform/atomic_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

namespace pelmox::hotkeys {
namespace {

using framework::ErrorKind;
using framework::fail;
using framework::GlobalShortcuts;
using framework::KeyCombination;
using framework::Result;

// Looked up again on every use rather than cached; a missing facility is treated as a set-up fault
// and aborts instead of returning a failure.
GlobalShortcuts& shortcuts(const framework::AppHandle& app) {
  auto facility = app.state<GlobalShortcuts>();
  if (!facility) {
    std::cerr << "The global-shortcut facility is missing from the application." << std::endl;
    std::abort();
  }
  // Managed states live until the program ends.
  return *facility;
}

// Example: kRegisterFailedText, the combination's text form, then kCombinationClose, giving one
// sentence that names the combination inside the quotation marks.
std::string naming(std::string_view before, const KeyCombination& combination) {
  return std::string(before) + framework::text_form(combination) + std::string(kCombinationClose);
}

Result<void> unregister_hotkey(const framework::AppHandle& app, const KeyCombination& combination) {
  if (!shortcuts(app).unregister(combination)) {
    return fail(ErrorKind::rejected, naming(kUnregisterFailedText, combination));
  }
  return {};
}

// Keeps the order of `list` and drops any combination the facility does not hold at this moment,
// for instance one that failed to register at start-up.
std::vector<KeyCombination> registered_now(const framework::AppHandle& app, const std::vector<KeyCombination>& list) {
  std::vector<KeyCombination> registered;
  for (const auto& combination : list) {
    if (shortcuts(app).is_registered(combination)) registered.push_back(combination);
  }
  return registered;
}

// A key that does not parse reads as not registered, so the status shows false rather than
// failing.
bool is_registered_key(const framework::AppHandle& app, std::string_view key) {
  auto combination = parse_hotkey(key);
  return combination && shortcuts(app).is_registered(combination.value());
}

}  // namespace

nlohmann::ordered_json hotkey_status_json(const HotkeyStatus& status) {
  nlohmann::ordered_json pads = nlohmann::ordered_json::array();
  for (const auto& pad : status.pads) pads.push_back({{"item_id", pad.item_id}, {"key", pad.key}});
  return {{"scan", status.scan},
          {"clear", status.clear},
          {"scan_key", status.scan_key},
          {"clear_key", status.clear_key},
          {"pads", std::move(pads)}};
}

// The flags are read live from the facility, so they can be false for a key the settings hold but
// the facility refused.
HotkeyStatus build_hotkey_status(const framework::AppHandle& app, const HotkeyConfig& config) {
  return HotkeyStatus{is_registered_key(app, config.scan_key), is_registered_key(app, config.clear_key),
                      config.scan_key, config.clear_key, config.pads};
}

Result<void> register_hotkey(const framework::AppHandle& app, const KeyCombination& combination) {
  // The handler captures the application handle by value, so each registration carries its own
  // copy into on_hotkey_pressed.
  auto handler = [app](const KeyCombination& pressed, framework::KeyState state) {
    on_hotkey_pressed(app, pressed, state);
  };
  if (!shortcuts(app).register_shortcut(combination, std::move(handler))) {
    return fail(ErrorKind::rejected, naming(kRegisterFailedText, combination));
  }
  return {};
}

Result<void> reregister_hotkeys(const framework::AppHandle& app, const std::vector<KeyCombination>& old_list,
                                const std::vector<KeyCombination>& new_list) {
  // New ones first, so a refused combination leaves the old set working.
  for (const auto& combination : new_list) {
    // A combination already registered, such as one in both lists, is left as it is and not
    // registered a second time.
    if (shortcuts(app).is_registered(combination)) continue;
    if (auto registered = register_hotkey(app, combination); !registered) return registered;
  }
  for (const auto& combination : old_list) {
    // Combinations shared by both lists stay registered; only those dropped by the new list are
    // released.
    if (std::find(new_list.begin(), new_list.end(), combination) != new_list.end()) continue;
    if (!shortcuts(app).is_registered(combination)) continue;
    if (auto released = unregister_hotkey(app, combination); !released) return released;
  }
  return {};
}

Result<void> init_hotkeys(const framework::AppHandle& app, StartHotkeyAction start_action) {
  const auto path = hotkeys_file_path(app);
  // A save killed midway left its temporary file beside the settings: cleared now, since the
  // next save, which would clear it too, may never come.
  if (path) platform::remove_leftover_temporaries(*path);
  // An absent path goes straight to load_hotkey_config, and the cleanup step is skipped.
  HotkeyConfig config = load_hotkey_config(path);
  auto combinations = hotkey_shortcuts(config);
  // Returns before any state is managed, so a failed conversion leaves neither HotkeyActionRoute
  // nor HotkeyState in place.
  if (!combinations) return combinations.failure();
  app.manage(std::make_shared<HotkeyActionRoute>(HotkeyActionRoute{std::move(start_action)}));
  // Registered once; a second registration would keep the first state (and drop this one).
  app.manage(std::make_shared<HotkeyState>(std::move(config)));
  // Runs only after both states are managed, because on_hotkey_pressed aborts when either is
  // missing and a press can come as soon as a combination is registered.
  for (const auto& combination : combinations.value()) {
    // A refused combination is only reported; the others are still registered and start-up
    // succeeds.
    if (auto registered = register_hotkey(app, combination); !registered) std::cerr << registered.error() << "\n";
  }
  std::cerr.flush();
  // The file is not written here: corrections reach it with the next save.
  return {};
}

Result<HotkeyStatus> apply_hotkey_config(const framework::AppHandle& app, HotkeyConfig& current, HotkeyConfig next) {
  auto next_list = hotkey_shortcuts(next);
  if (!next_list) return next_list.failure();
  auto current_list = hotkey_shortcuts(current);
  if (!current_list) return current_list.failure();
  // Only what is registered right now counts as the earlier set, so undoing never registers a
  // combination that was not registered before this call.
  const auto registered_before = registered_now(app, current_list.value());

  auto cause = reregister_hotkeys(app, registered_before, next_list.value());
  // The file is written only after the registrations succeeded; a registration failure skips the
  // write.
  if (cause) cause = write_hotkeys_file(hotkeys_file_path(app), next);
  if (cause) {
    // `current` is replaced only here, after both steps succeeded, so every failure path leaves it
    // as it was.
    current = std::move(next);
    return build_hotkey_status(app, current);
  }

  // Put the earlier registrations back: release what was added, take again what was released.
  const auto still_registered = registered_now(app, registered_before);
  // Example: before {A, B}, next {B, C}. The attempt registered C and released A, then the write
  // failed. still_registered is {B}, so this call releases C, and the next call registers A again.
  auto restore_added = reregister_hotkeys(app, next_list.value(), still_registered);
  // An empty old list means this call only registers those of registered_before that are missing,
  // releasing nothing.
  auto restore_released = reregister_hotkeys(app, {}, registered_before);
  if (restore_added && restore_released) return cause.failure();
  // When both undo steps fail, only the first one's text is reported.
  const std::string& restore_error = !restore_added ? restore_added.error() : restore_released.error();
  return fail(cause.kind(), cause.error() + std::string(kRestoreFailedText) + restore_error);
}

void on_hotkey_pressed(const framework::AppHandle& app, const KeyCombination& combination, framework::KeyState state) {
  // Key releases reach the same handler and end here.
  if (state != framework::KeyState::pressed) return;
  auto hotkeys = app.state<HotkeyState>();
  auto route = app.state<HotkeyActionRoute>();
  if (!hotkeys || !route) {
    std::cerr << "A hotkey was pressed before the hotkey state exists." << std::endl;
    std::abort();
  }
  std::string path;
  {
    auto guard = hotkeys->try_lock();
    // The guard is scoped to this block, so the lock is released before the start action runs and
    // the action can take the lock itself.
    if (!guard) return;  // a command is changing the settings: this press is dropped
    for (const auto& action : hotkey_actions(guard->config())) {
      // The first action whose binding matches wins; the later ones are not checked.
      if (auto matched = match_hotkey(combination, action)) {
        path = std::string(*matched);
        break;
      }
    }
  }
  // An empty path means no action matched. A route without a start function silently ignores the
  // press.
  if (path.empty() || !route->start) return;
  route->start(app, std::move(path));
}

}  // namespace pelmox::hotkeys
