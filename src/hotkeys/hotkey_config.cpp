#include "hotkeys/hotkey_config.hpp"

#include "framework/config.hpp"
#include "framework/utf8.hpp"
#include "hotkeys/hotkey_bindings.hpp"
#include "platform/atomic_file.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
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
      // The page's own text comes back, cut as every echo of its input is.
      return "string " + BasicJson(framework::echoed_input(value.template get_ref<const std::string&>())).dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// Finds a member that a read object names twice, in one pass over the text. Only the members
// that are read count ("scan_key", "clear_key" and "pads" of the settings; "item_id" and "key"
// of a pad): every other member is skipped unseen, whatever it holds, repeats included.
class RepeatedMemberFinder {
 public:
  std::optional<std::string> repeated;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(std::int64_t) { return value(); }
  bool number_unsigned(std::uint64_t) { return value(); }
  bool number_float(double, const std::string&) { return value(); }
  bool string(std::string&) { return value(); }
  bool binary(nlohmann::json::binary_t&) { return value(); }
  bool start_object(std::size_t) {
    open_.push_back(Frame{begin_value(), true});
    return true;
  }
  bool key(std::string& name) {
    Frame& object = open_.back();
    object.member_role = Role::other;
    const auto& known = known_members(object.role);
    for (std::size_t i = 0; i < known.size(); ++i) {
      if (name != known[i].name) continue;
      if (object.seen & (1u << i)) {
        repeated = name;
        return false;
      }
      object.seen |= 1u << i;
      object.member_role = known[i].role;
    }
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    open_.push_back(Frame{begin_value(), false});
    return true;
  }
  bool end_array() { return close(); }
  // The plain parse that follows gives the reader's own text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }

 private:
  // What a value is read as: the settings, the pad list, one pad, or anything else.
  enum class Role { config, pad_list, pad, other };
  struct Member {
    std::string_view name;
    Role role;
  };
  struct Frame {
    Role role;
    bool object;
    unsigned seen = 0;               // object: the known members met so far, one bit each
    Role member_role = Role::other;  // object: the role of the member whose value comes next
    std::size_t index = 0;           // array: the index of the element that comes next
  };

  static const std::vector<Member>& known_members(Role role) {
    static const std::vector<Member> config = {
        {"scan_key", Role::other}, {"clear_key", Role::other}, {"pads", Role::pad_list}};
    static const std::vector<Member> pad = {{"item_id", Role::other}, {"key", Role::other}};
    static const std::vector<Member> none;
    return role == Role::config ? config : role == Role::pad ? pad : none;
  }

  // The role of the value that begins now; moves the array it stands in on by one.
  Role begin_value() {
    if (open_.empty()) return Role::config;
    Frame& parent = open_.back();
    if (parent.object) return parent.member_role;
    const std::size_t index = parent.index++;
    if (parent.role == Role::config) return index == 2 ? Role::pad_list : Role::other;
    if (parent.role == Role::pad_list) return Role::pad;
    return Role::other;
  }
  bool value() {
    begin_value();
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Frame> open_;
};

// The file's text must be one JSON document (no byte-order mark: that is not white space)
// in which no read object names one of its members twice (the parser alone would keep the
// last one silently).
nlohmann::json parse_without_repeats(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) refuse("a byte-order mark before the document");
  RepeatedMemberFinder finder;
  nlohmann::json::sax_parse(text.begin(), text.end(), &finder);
  if (finder.repeated) refuse("duplicate field `" + *finder.repeated + "`");
  return nlohmann::json::parse(text.begin(), text.end());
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
    // Anything but a small regular file (a FIFO, a device, a huge file) reads as unreadable.
    auto read = platform::read_small_regular_file(*path, kMaxHotkeysFileBytes);
    if (read) text = std::move(read).value();
  }
  return corrected_hotkey_config(text);
}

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
  // Start-up reads no larger file: written, it would bring back the defaults at the next start.
  if (text.value().size() > kMaxHotkeysFileBytes) return fail(ErrorKind::invalid_input, kSaveFailedText);
  if (!platform::replace_file_atomically(*path, text.value())) return fail(ErrorKind::io, kSaveFailedText);
  return {};
}

}  // namespace pelmox::hotkeys
