// The hotkey settings (scan key, clear key, pads), their JSON forms and the file hotkeys.json
// in the application's configuration folder.
//
// A key text is kept exactly as the user gave it (the page writes "F8", "Ctrl+1"); it is
// trimmed only where an operation says so. The file is read at start-up (a file that cannot
// be read or parsed means the defaults, silently) and written by each successful save.
#pragma once

#include "framework/app.hpp"
#include "framework/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::hotkeys {

struct PadBinding {
  std::uint64_t item_id = 0;  // the library item the pad shows
  std::string key;            // key-combination text
  friend bool operator==(const PadBinding&, const PadBinding&) = default;
};

struct HotkeyConfig {
  std::string scan_key;
  std::string clear_key;
  std::vector<PadBinding> pads;  // in the user's order
  friend bool operator==(const HotkeyConfig&, const HotkeyConfig&) = default;
};

inline constexpr std::string_view kDefaultScanKey = "F8";
inline constexpr std::string_view kDefaultClearKey = "F9";
inline constexpr std::string_view kHotkeysFileName = "hotkeys.json";
// The file holds two keys and at most four pads, a few hundred bytes: a larger one is not read.
inline constexpr std::size_t kMaxHotkeysFileBytes = std::size_t{1024} * 1024;

inline constexpr std::string_view kNoSettingsFolderText = "Не удалось определить папку настроек.";
inline constexpr std::string_view kSettingsFolderFailedText = "Не удалось создать папку настроек.";
inline constexpr std::string_view kSerializeFailedText = "Не удалось сериализовать горячие клавиши.";
inline constexpr std::string_view kSaveFailedText = "Не удалось сохранить горячие клавиши.";

// "F8", "F9", no pads.
HotkeyConfig default_hotkey_config();

// A JSON value that is not one of the accepted forms; what() is the reader's text
// ("missing field `key`", "invalid length 1, expected struct PadBinding with 2 elements").
class HotkeyFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pad list in either form of a pad: {"item_id": n, "key": "…"} (other members skipped) or
// [n, "…"]; item ids are JSON integers from 0 to 2^64-1. Throws HotkeyFormError.
// Works on nlohmann::json and nlohmann::ordered_json alike, without converting between them.
template <class BasicJson>
std::vector<PadBinding> read_pad_list(const BasicJson& value);

// The whole settings from the text of a file: one JSON document, an object with "scan_key",
// "clear_key" (both required) and "pads" (optional), or an array of 2 or 3 elements in that
// order; a member that is read, given twice, is an error (other members are skipped, repeats
// included); a byte-order mark is no white space. Failure: malformed with the reader's text.
framework::Result<HotkeyConfig> parse_hotkey_file_text(std::string_view text);

// What start-up runs with, from the file's text (nothing when it could not be read): the
// defaults for anything unreadable; "F8" and "F9" for both keys when either key does not parse
// or both name one combination; pads whose key does not parse or repeats an earlier one
// dropped, the others in order. Texts of keys that pass stay as they were, untrimmed.
HotkeyConfig corrected_hotkey_config(const std::optional<std::string>& file_text);

// The file's bytes: the pretty form (two spaces per level, "key": value, "[]" for no pads),
// members in the order scan_key, clear_key, pads and item_id, key; no final line break.
// Failure: kSerializeFailedText.
framework::Result<std::string> hotkey_file_text(const HotkeyConfig& config);

// <configuration folder>/hotkeys.json, the folder being the application's per-user one
// ($XDG_CONFIG_HOME or ~/.config, with the application's identifier); nothing when there is
// none.
std::optional<std::filesystem::path> hotkeys_file_path(const framework::AppHandle& app);

// The corrected settings of the file at `path` (see corrected_hotkey_config). Never fails:
// anything but a regular file of at most kMaxHotkeysFileBytes counts as unreadable.
HotkeyConfig load_hotkey_config(const std::optional<std::filesystem::path>& path);

// Writes the settings to `path` in one step (the old file or the whole new one, never a part,
// and no temporary file left). Failure texts: kNoSettingsFolderText, kSettingsFolderFailedText,
// kSerializeFailedText, kSaveFailedText (also for settings whose file would be larger than
// start-up reads, kMaxHotkeysFileBytes, so that a save is never lost at the next start).
framework::Result<void> write_hotkeys_file(const std::optional<std::filesystem::path>& path,
                                           const HotkeyConfig& config);

}  // namespace pelmox::hotkeys
