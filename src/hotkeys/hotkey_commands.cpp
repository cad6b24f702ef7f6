// The four hotkey commands: the status, saving the scan and clear keys, saving the pads, and
// pausing (the page pauses the hotkeys while it captures a key). They run on the main thread
// and hold the hotkey settings' lock through every registration and the file's writing, so
// two changes never interleave.
#include "hotkeys/hotkey_commands.hpp"

#include "framework/command_arguments.hpp"
#include "framework/utf8.hpp"
#include "hotkeys/hotkey_bindings.hpp"
#include "hotkeys/hotkeys.hpp"

#include <utility>
#include <vector>

namespace pelmox::hotkeys {
namespace {

using framework::OrderedJson;
using framework::Result;

// The page sets at most four pads.
constexpr std::size_t kMaxPads = 4;

}  // namespace

Result<OrderedJson> hotkey_status(const framework::AppHandle& app, HotkeyState& state) {
  HotkeyConfig config = state.lock().config();
  // The facility is asked after the lock is released.
  return hotkey_status_json(build_hotkey_status(app, config));
}

Result<OrderedJson> save_hotkeys(const framework::AppHandle& app, HotkeyState& state, const std::string& scan_key,
                                 const std::string& clear_key) {
  auto guard = state.lock();
  HotkeyConfig next{std::string(framework::trim_unicode_space(scan_key)),
                    std::string(framework::trim_unicode_space(clear_key)), guard.config().pads};
  auto status = apply_hotkey_config(app, guard.config(), std::move(next));
  if (!status) return status.failure();
  return hotkey_status_json(status.value());
}

Result<OrderedJson> save_pad_hotkeys(const framework::AppHandle& app, HotkeyState& state, const OrderedJson& pads) {
  std::vector<PadBinding> given;
  try {
    given = read_pad_list(pads);
  } catch (const HotkeyFormError& error) {
    return framework::invalid_args("pads", "save_pad_hotkeys", error.what());
  }
  // Only the first four count, blanks included; the rest are not looked at.
  if (given.size() > kMaxPads) given.resize(kMaxPads);
  std::vector<PadBinding> kept;
  for (auto& pad : given) {
    std::string key(framework::trim_unicode_space(pad.key));
    if (!key.empty()) kept.push_back(PadBinding{pad.item_id, std::move(key)});
  }

  auto guard = state.lock();
  HotkeyConfig next{guard.config().scan_key, guard.config().clear_key, std::move(kept)};
  auto status = apply_hotkey_config(app, guard.config(), std::move(next));
  if (!status) return status.failure();
  return hotkey_status_json(status.value());
}

Result<void> pause_hotkeys(const framework::AppHandle& app, HotkeyState& state, bool paused) {
  auto guard = state.lock();
  auto combinations = hotkey_shortcuts(guard.config());
  if (!combinations) return combinations.failure();
  // Pausing releases every registration; resuming registers what is missing and releases nothing.
  const std::vector<framework::KeyCombination> none;
  return reregister_hotkeys(app, combinations.value(), paused ? none : combinations.value());
}

}  // namespace pelmox::hotkeys
