/*
 * Turns the key texts of the hotkey settings into key combinations and checks them. parse_hotkey
 * trims a text and refuses empty, unparsable or bare typing keys. check_duplicate_hotkey adds a
 * shared set of combination ids, so a repeat fails. hotkey_actions lists scan, clear, then the
 * pads with their paths; hotkey_shortcuts runs that list through one set and stops at the first
 * failure.
 */
#include "hotkeys/hotkey_bindings.hpp"

#include "api/scanner_paths.hpp"
#include "framework/utf8.hpp"

#include <utility>

namespace pelmox::hotkeys {
namespace {

using framework::ErrorKind;
using framework::fail;
using framework::KeyCombination;
using framework::Result;

// Keys that typing and keyboard navigation need in every program.
bool is_typing_key(framework::Key key) {
  using framework::Key;
  // Only consulted when no modifier is held, so Ctrl+Tab or Shift+Space pass.
  return key == Key::Tab || key == Key::Enter || key == Key::Space || key == Key::Backspace;
}

}  // namespace

Result<KeyCombination> parse_hotkey(std::string_view text) {
  const std::string_view trimmed = framework::trim_unicode_space(text);
  if (trimmed.empty()) return fail(ErrorKind::invalid_input, kEmptyHotkeyText);
  auto parsed = framework::parse_key_combination(trimmed);
  // The facility's own reason stays out of the user's message.
  if (!parsed) {
    return fail(ErrorKind::invalid_input, std::string(kUnsupportedKeyText) + framework::echoed_input(trimmed));
  }
  // The message repeats the trimmed text whole, unlike the unsupported-key message, which cuts a
  // long one.
  if (parsed.value().modifiers == 0 && is_typing_key(parsed.value().key)) {
    return fail(ErrorKind::invalid_input,
                std::string(kBareKeyBefore) + std::string(trimmed) + std::string(kBareKeyAfter));
  }
  return parsed;
}

std::vector<HotkeyAction> hotkey_actions(const HotkeyConfig& config) {
  std::vector<HotkeyAction> actions;
  // Two fixed actions plus one per pad: three pads give five entries.
  actions.reserve(2 + config.pads.size());
  actions.push_back({config.scan_key, std::string(api::kScanNowPath)});
  actions.push_back({config.clear_key, std::string(api::kClearHandPath)});
  for (const auto& pad : config.pads) {
    // Item 42 gives "/preview/items/42/show".
    actions.push_back(
        {pad.key, std::string(kPadPathPrefix) + std::to_string(pad.item_id) + std::string(kPadPathSuffix)});
  }
  return actions;
}

Result<KeyCombination> check_duplicate_hotkey(SeenCombinations& seen, std::string_view key) {
  auto combination = parse_hotkey(key);
  if (!combination) return combination;
  // A parse failure returns above without touching `seen`; a repeat leaves `seen` as it was, since
  // the id is already there.
  if (!seen.insert(combination.value().id()).second) {
    return fail(ErrorKind::invalid_input,
                std::string(kRepeatedHotkeyBefore) + framework::echoed_input(key) + std::string(kRepeatedHotkeyAfter));
  }
  return combination;
}

Result<std::vector<KeyCombination>> hotkey_shortcuts(const HotkeyConfig& config) {
  SeenCombinations seen;
  std::vector<KeyCombination> combinations;
  // One set for all bindings, so a pad repeating the scan or clear key fails too.
  for (const auto& action : hotkey_actions(config)) {
    auto combination = check_duplicate_hotkey(seen, action.key);
    if (!combination) return combination.failure();
    combinations.push_back(combination.value());
  }
  return combinations;
}

std::optional<std::string_view> match_hotkey(const KeyCombination& pressed, const HotkeyAction& action) {
  auto combination = parse_hotkey(action.key);
  // The key is parsed again on each call, and the comparison is between combinations, not texts.
  if (!combination || !(combination.value() == pressed)) return std::nullopt;
  return action.path;
}

void drop_invalid_pads(std::vector<PadBinding>& pads, SeenCombinations& seen) {
  std::vector<PadBinding> kept;
  kept.reserve(pads.size());
  for (auto& pad : pads) {
    // A kept pad's id stays in `seen`, so a later pad with the same combination is dropped.
    if (check_duplicate_hotkey(seen, pad.key)) kept.push_back(std::move(pad));
  }
  pads = std::move(kept);
}

}  // namespace pelmox::hotkeys
