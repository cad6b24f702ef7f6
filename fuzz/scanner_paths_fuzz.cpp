// links: pelmox_api
// What the page may ask the scanner for: item ids, action paths and picture paths.
// Properties checked: an item id is accepted exactly when it is 1 to 18 ASCII digits (a plain
// model of the rule); an accepted action or picture path stays under "/preview/" and holds
// no dot segment, query or fragment the scanner could read differently.
#include "api/scanner_paths.hpp"
#include "fuzz_check.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using pelmox::fuzzing::require;

bool model_item_id(std::string_view id) {
  return !id.empty() && id.size() <= 18 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool stays_under_preview(std::string_view path) {
  return path.starts_with("/preview/") && path.find("/../") == std::string_view::npos &&
         path.find("/./") == std::string_view::npos && !path.ends_with("/..") &&
         path.find('#') == std::string_view::npos && path.find('%') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const bool valid = pelmox::api::is_valid_item_id(text);
  require(valid == model_item_id(text), "item ids are 1 to 18 ASCII digits");
  if (valid)
    require(pelmox::api::item_path(text) == "/preview/items/" + std::string(text), "an item path names the item");

  if (pelmox::api::is_allowed_action_path(text)) {
    require(stays_under_preview(text), "an action stays under /preview/");
    require(text.find('?') == std::string_view::npos, "an action has no query");
  }
  if (auto image = pelmox::api::image_path_mime(text)) {
    require(text.starts_with(image->fetch_path), "a picture is fetched by a prefix of its path");
    require(stays_under_preview(image->fetch_path), "a picture stays under /preview/");
    require(image->fetch_path.find('?') == std::string_view::npos, "a picture is fetched without its version");
  }
  return 0;
}
