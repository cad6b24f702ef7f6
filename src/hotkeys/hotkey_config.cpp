#include "hotkeys/hotkey_config.hpp"

#include "framework/config.hpp"
#include "hotkeys/hotkey_bindings.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace pelmox::hotkeys {
namespace {

using framework::ErrorKind;
using framework::fail;

// How the reader names a value it did not expect.
template <class BasicJson>
std::string describe(const BasicJson& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

[[noreturn]] void refuse(const std::string& text) { throw HotkeyFormError(text); }

template <class BasicJson>
std::uint64_t read_item_id(const BasicJson& value) {
  if (value.is_number_unsigned()) return value.template get<std::uint64_t>();
  if (value.is_number_integer()) refuse("invalid value: integer `" + value.dump() + "`, expected u64");
  refuse("invalid type: " + describe(value) + ", expected u64");
}

template <class BasicJson>
std::string read_text(const BasicJson& value) {
  if (!value.is_string()) refuse("invalid type: " + describe(value) + ", expected a string");
  return value.template get<std::string>();
}

template <class BasicJson>
const BasicJson& member(const BasicJson& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end()) refuse("missing field `" + std::string(name) + "`");
  return *it;
}

template <class BasicJson>
PadBinding read_pad(const BasicJson& value) {
  if (value.is_object()) return PadBinding{read_item_id(member(value, "item_id")), read_text(member(value, "key"))};
  if (value.is_array()) {
    if (value.size() != 2) {
      refuse("invalid length " + std::to_string(value.size()) + ", expected struct PadBinding with 2 elements");
    }
    return PadBinding{read_item_id(value[0]), read_text(value[1])};
  }
  refuse("invalid type: " + describe(value) + ", expected struct PadBinding");
}

template <class BasicJson>
HotkeyConfig read_config(const BasicJson& value) {
  if (value.is_object()) {
    HotkeyConfig config{read_text(member(value, "scan_key")), read_text(member(value, "clear_key")), {}};
    if (auto pads = value.find("pads"); pads != value.end()) config.pads = read_pad_list(*pads);
    return config;
  }
  if (value.is_array()) {
    if (value.size() < 2 || value.size() > 3) {
      refuse("invalid length " + std::to_string(value.size()) + ", expected struct HotkeyConfig with 3 elements");
    }
    HotkeyConfig config{read_text(value[0]), read_text(value[1]), {}};
    if (value.size() == 3) config.pads = read_pad_list(value[2]);
    return config;
  }
  refuse("invalid type: " + describe(value) + ", expected struct HotkeyConfig");
}

// The file's text must be one JSON document in which no object names a member twice (the
// parser alone would keep the last one silently).
nlohmann::json parse_without_repeats(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open_objects.emplace_back();
    if (event == Event::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Event::key && !open_objects.empty()) {
      auto name = parsed.get<std::string>();
      if (!open_objects.back().insert(name).second) refuse("duplicate field `" + name + "`");
    }
    return true;
  };
  return nlohmann::json::parse(text.begin(), text.end(), watch);
}

}  // namespace

template <class BasicJson>
std::vector<PadBinding> read_pad_list(const BasicJson& value) {
  if (!value.is_array()) refuse("invalid type: " + describe(value) + ", expected a sequence");
  std::vector<PadBinding> pads;
  pads.reserve(value.size());
  for (const auto& entry : value) pads.push_back(read_pad(entry));
  return pads;
}

template std::vector<PadBinding> read_pad_list(const nlohmann::json&);
template std::vector<PadBinding> read_pad_list(const nlohmann::ordered_json&);

HotkeyConfig default_hotkey_config() {
  return HotkeyConfig{std::string(kDefaultScanKey), std::string(kDefaultClearKey), {}};
}

framework::Result<HotkeyConfig> parse_hotkey_file_text(std::string_view text) {
  // The parser would stop at a NUL as if the text ended there; JSON text never holds one.
  if (text.find('\0') != std::string_view::npos) return fail(ErrorKind::malformed, "a NUL byte in the text");
  try {
    return read_config(parse_without_repeats(text));
  } catch (const std::exception& error) {
    return fail(ErrorKind::malformed, error.what());
  }
}

HotkeyConfig corrected_hotkey_config(const std::optional<std::string>& file_text) {
  if (!file_text) return default_hotkey_config();
  auto parsed = parse_hotkey_file_text(*file_text);
  if (!parsed) return default_hotkey_config();
  HotkeyConfig config = std::move(parsed).value();

  auto scan = parse_hotkey(config.scan_key);
  auto clear = parse_hotkey(config.clear_key);
  if (!scan || !clear || scan.value() == clear.value()) {
    config.scan_key = kDefaultScanKey;
    config.clear_key = kDefaultClearKey;
    scan = parse_hotkey(config.scan_key);
    clear = parse_hotkey(config.clear_key);
  }
  SeenCombinations seen{scan.value().id(), clear.value().id()};
  drop_invalid_pads(config.pads, seen);
  return config;
}

framework::Result<std::string> hotkey_file_text(const HotkeyConfig& config) {
  nlohmann::ordered_json pads = nlohmann::ordered_json::array();
  for (const auto& pad : config.pads) pads.push_back({{"item_id", pad.item_id}, {"key", pad.key}});
  nlohmann::ordered_json document = {{"scan_key", config.scan_key}, {"clear_key", config.clear_key}, {"pads", pads}};
  try {
    return document.dump(2);
  } catch (const std::exception&) {
    return fail(ErrorKind::invalid_input, kSerializeFailedText);
  }
}

std::optional<std::filesystem::path> hotkeys_file_path(const framework::AppHandle& app) {
  auto folder = platform::app_config_dir(app.config().identifier);
  if (!folder) return std::nullopt;
  return *folder / kHotkeysFileName;
}

HotkeyConfig load_hotkey_config(const std::optional<std::filesystem::path>& path) {
  std::optional<std::string> text;
  if (path) {
    std::ifstream file(*path, std::ios::binary);
    std::ostringstream bytes;
    if (file && (bytes << file.rdbuf())) text = std::move(bytes).str();
    if (file.bad()) text.reset();
  }
  return corrected_hotkey_config(text);
}

HotkeyConfig load_hotkey_config(const framework::AppHandle& app) { return load_hotkey_config(hotkeys_file_path(app)); }

framework::Result<void> write_hotkeys_file(const std::optional<std::filesystem::path>& path,
                                           const HotkeyConfig& config) {
  if (!path) return fail(ErrorKind::not_found, kNoSettingsFolderText);
  const auto folder = path->parent_path();
  if (folder.empty()) return fail(ErrorKind::not_found, kNoSettingsFolderText);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(ErrorKind::io, kSettingsFolderFailedText);
  auto text = hotkey_file_text(config);
  if (!text) return text.failure();
  if (!platform::replace_file_atomically(*path, text.value())) return fail(ErrorKind::io, kSaveFailedText);
  return {};
}

}  // namespace pelmox::hotkeys
