/*
 * Checks hotkey text and turns a hotkey configuration into key combinations. Text is trimmed of
 * Unicode spaces by decoding UTF-8 by hand from both ends, then parsed by the framework; failures
 * become invalid-input texts meant for the user. The scan key, the clear key and each pad binding
 * become actions with a path. One SeenCombinations set, filled by check_duplicate_hotkey, rejects
 * any combination repeated across them, so callers sharing a set must pass it through every check.
 */
#include "main/hotkey_bindings.hpp"

#include "api/answer_rules.hpp"
#include "main/tray_actions.hpp"

#include <utility>

namespace pelmox::main {
namespace {

using framework::ErrorKind;
using framework::fail;
using framework::KeyCombination;
using framework::Result;

// The code point that starts at `text[at]` and its length in bytes; a byte that does not start
// a well-formed sequence counts as a one-byte code point that is not a space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // Length from the lead byte: below 0x80 is one byte, 0xC0 to 0xDF two, 0xE0 to 0xEF three, 0xF0
  // and up four; a continuation byte (0x80 to 0xBF) gives 0.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A sequence that would run past the end gives U+FFFD of length 1, so the scan advances one
  // byte.
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    // A byte that is not 10xxxxxx makes the sequence malformed; for example 0xC3 0x41 gives U+FFFD
    // of length 1.
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {cp, length};
}

// Where the last code point of `text[0, end)` starts.
std::size_t last_code_point_start(std::string_view text, std::size_t end) {
  // Callers pass end > 0; the loop steps back over at most three continuation bytes.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    auto [cp, length] = code_point_at(text, first);
    if (!api::is_unicode_space(cp)) break;
    first += length;
  }
  std::size_t last = text.size();
  while (last > first) {
    const std::size_t start = last_code_point_start(text, last);
    auto [cp, length] = code_point_at(text, start);
    // When the decoded sequence does not end exactly at `last`, the tail is malformed and trimming
    // stops there.
    if (start + length != last || !api::is_unicode_space(cp)) break;
    last = start;
  }
  return text.substr(first, last - first);
}

Result<KeyCombination> parse_hotkey(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return fail(ErrorKind::invalid_input, kEmptyHotkeyText);
  auto parsed = framework::parse_key_combination(trimmed);
  // The facility's own reason stays out of the user's message.
  if (!parsed) return fail(ErrorKind::invalid_input, std::string(kUnsupportedKeyText) + std::string(trimmed));
  return parsed;
}

std::vector<HotkeyAction> hotkey_actions(const HotkeyConfig& config) {
  std::vector<HotkeyAction> actions;
  actions.reserve(2 + config.pads.size());
  // Scan and clear come first, so a repeat is reported on the later key: clear against scan, or a
  // pad against either.
  actions.push_back({config.scan_key, std::string(kScanNowPath)});
  actions.push_back({config.clear_key, std::string(kClearHandPath)});
  for (const auto& pad : config.pads) {
    actions.push_back(
        {pad.key, std::string(kPadPathPrefix) + std::to_string(pad.item_id) + std::string(kPadPathSuffix)});
  }
  return actions;
}

Result<KeyCombination> check_duplicate_hotkey(SeenCombinations& seen, std::string_view key) {
  auto combination = parse_hotkey(key);
  if (!combination) return combination;
  // Keys compare by id(), so two spellings of one combination count as the same, and the second is
  // quoted.
  if (!seen.insert(combination.value().id()).second) {
    return fail(ErrorKind::invalid_input,
                std::string(kRepeatedHotkeyBefore) + std::string(key) + std::string(kRepeatedHotkeyAfter));
  }
  return combination;
}

Result<std::vector<KeyCombination>> hotkey_shortcuts(const HotkeyConfig& config) {
  SeenCombinations seen;
  std::vector<KeyCombination> combinations;
  for (const auto& action : hotkey_actions(config)) {
    auto combination = check_duplicate_hotkey(seen, action.key);
    // The first failing action's failure is the whole result; no partial list is returned.
    if (!combination) return combination.failure();
    combinations.push_back(combination.value());
  }
  return combinations;
}

std::optional<std::string_view> match_hotkey(const KeyCombination& pressed, const HotkeyAction& action) {
  auto combination = parse_hotkey(action.key);
  // The key is parsed again on every match; a key that does not parse never matches.
  if (!combination || !(combination.value() == pressed)) return std::nullopt;
  return action.path;
}

void drop_invalid_pads(std::vector<PadBinding>& pads, SeenCombinations& seen) {
  std::vector<PadBinding> kept;
  kept.reserve(pads.size());
  for (auto& pad : pads) {
    // Pads whose key fails to parse or repeats one in `seen` are dropped without a message; kept
    // pads stay in order and add their combination to `seen`.
    if (check_duplicate_hotkey(seen, pad.key)) kept.push_back(std::move(pad));
  }
  pads = std::move(kept);
}

}  // namespace pelmox::main
