// Which scanner paths the Studio will request on the page's behalf. Pure decisions, no I/O:
// everything the page sends is checked here before any address is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

// An item id: 1 to 18 ASCII digits, leading zeros kept, no sign, no white space.
bool is_valid_item_id(std::string_view id);

// The two actions behind the tray's items and the scan and clear hotkeys.
inline constexpr std::string_view kScanNowPath = "/preview/scan-now";
inline constexpr std::string_view kClearHandPath = "/preview/clear";

// The scanner actions the page, the tray and the hotkeys may post: 15 fixed paths, and
// "/preview/items/<id>/<sub-action>" for nine sub-actions. Compared byte for byte.
bool is_allowed_action_path(std::string_view path);

struct ImageTarget {
  std::string_view fetch_path;  // a prefix of the page's path
  std::string_view mime;        // "image/jpeg" or "image/png"
};

// "/preview/camera.jpg" exactly, or "/preview/items/<id>/clean.png" optionally followed by
// "?v=" and a version that is cut off before the request. Anything else: nothing.
std::optional<ImageTarget> image_path_mime(std::string_view path);

// "/preview/items/<id>" and its model paths; the id must already be valid.
std::string item_path(std::string_view id);
std::string item_model_glb_path(std::string_view id);
std::string item_model_page_path(std::string_view id);

}  // namespace pelmox::api
