// From the key texts of the hotkey settings to key combinations: parsing with the user's
// texts, the action each binding triggers, and the checks that every key is usable and
// distinct. Pure: the global-shortcut facility's parser is all they call.
#pragma once

#include "framework/key_combination.hpp"
#include "framework/result.hpp"
#include "hotkeys/hotkey_config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pelmox::hotkeys {

inline constexpr std::string_view kEmptyHotkeyText = "Горячая клавиша не может быть пустой.";
// Followed by the trimmed key text (a long one cut, framework::echoed_input).
inline constexpr std::string_view kUnsupportedKeyText = "Неподдерживаемая клавиша: ";
// Around the trimmed key text of Tab, Enter, Space or Backspace alone: grabbed for the whole
// desktop, such a key would stop typing and keyboard navigation in every program.
inline constexpr std::string_view kBareKeyBefore = "Клавиша «";
inline constexpr std::string_view kBareKeyAfter = "» без Ctrl, Alt, Shift или Super не может быть горячей клавишей.";
// Around the key text as stored (a long one cut, framework::echoed_input).
inline constexpr std::string_view kRepeatedHotkeyBefore = "Горячая клавиша «";
inline constexpr std::string_view kRepeatedHotkeyAfter = "» назначена несколько раз.";

inline constexpr std::string_view kPadPathPrefix = "/preview/items/";
inline constexpr std::string_view kPadPathSuffix = "/show";

// The identities (KeyCombination::id) of the combinations seen so far.
using SeenCombinations = std::unordered_set<std::uint32_t>;

// One binding's key text (borrowed from the settings) and the scanner action it posts.
struct HotkeyAction {
  std::string_view key;
  std::string path;
};

// The combination of a key text, trimmed first. Failures (invalid_input):
// kEmptyHotkeyText, kUnsupportedKeyText with the trimmed text, or the bare-key text for Tab,
// Enter, Space or Backspace without a modifier.
framework::Result<framework::KeyCombination> parse_hotkey(std::string_view text);

// Scan ("/preview/scan-now"), clear ("/preview/clear"), then each pad in order
// ("/preview/items/<id>/show").
std::vector<HotkeyAction> hotkey_actions(const HotkeyConfig& config);

// The combination of one binding's key, added to `seen`; the repetition text with the key as
// stored when `seen` already holds it, or the failure of parse_hotkey.
framework::Result<framework::KeyCombination> check_duplicate_hotkey(SeenCombinations& seen, std::string_view key);

// The combinations of every binding in the order of hotkey_actions, or the first failure.
framework::Result<std::vector<framework::KeyCombination>> hotkey_shortcuts(const HotkeyConfig& config);

// The action's path when its key denotes `pressed`; nothing otherwise (a key that does not
// parse matches nothing).
std::optional<std::string_view> match_hotkey(const framework::KeyCombination& pressed, const HotkeyAction& action);

// Keeps, in order, the pads whose key parses to a combination not yet in `seen` (adding it).
void drop_invalid_pads(std::vector<PadBinding>& pads, SeenCombinations& seen);

}  // namespace pelmox::hotkeys
