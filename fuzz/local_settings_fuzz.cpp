// links: pelmox_backend_manager
// The settings script's answer on standard output, read as the scanner's settings.
// Property checked: whatever is accepted survives the page's form and a second reading.
#include "backend_manager/snippets.hpp"
#include "fuzz_check.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace {

using pelmox::fuzzing::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = pelmox::backend_manager::read_local_settings(text);
  if (!settings) return 0;
  // The page's form drops the port; everything else reads back the same.
  const auto page = pelmox::backend_manager::local_settings_json(*settings);
  require(page.size() == 4, "the page sees four members");
  require(page.at("camera_source") == settings->camera_source, "the source survives");
  require(page.at("mirrored") == settings->mirrored, "mirroring survives");
  require(page.at("virtual_camera") == settings->virtual_camera, "the virtual camera survives");
  require(page.at("source_overridden") == settings->source_overridden, "the override survives");
  return 0;
}
