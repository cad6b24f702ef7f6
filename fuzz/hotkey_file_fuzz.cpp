// links: pelmox_hotkeys
// hotkeys.json as the Studio reads it at every call, and writes it back.
// Properties checked: a file that reads writes back to a text that reads as the same
// configuration; whatever the file holds, start-up gets a configuration with both keys.
#include "fuzz_check.hpp"
#include "hotkeys/hotkey_config.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::hotkeys;
  using pelmox::fuzzing::require;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const HotkeyConfig corrected = corrected_hotkey_config(text);
  require(!corrected.scan_key.empty() && !corrected.clear_key.empty(), "start-up always has both keys");
  auto config = parse_hotkey_file_text(text);
  if (!config) return 0;
  auto written = hotkey_file_text(config.value());
  if (!written) return 0;
  auto reread = parse_hotkey_file_text(written.value());
  require(reread.ok(), "a written file reads");
  require(reread.value() == config.value(), "a written file reads as the configuration written");
  return 0;
}
