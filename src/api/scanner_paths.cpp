/*
 * Pure checks on the paths the page may send, made before any address is built. Actions either
 * match a fixed list exactly or are the items prefix, a valid id and one sub-action. Image paths
 * lose an optional "?v=" tail and then name the camera frame or an item's clean picture. The
 * builders join the items prefix and an id that callers must have checked already.
 */
#include "api/scanner_paths.hpp"

#include <algorithm>
#include <array>

namespace pelmox::api {
namespace {

constexpr std::string_view kItemsPrefix = "/preview/items/";

constexpr std::array<std::string_view, 15> kFixedActions = {
    "/preview/scan-now",           "/preview/clear",           "/preview/autoscan",
    "/preview/scan-zone",          "/preview/style",           "/preview/gestures",
    "/preview/play-sound",         "/preview/blender/install", "/preview/hq-offer/dismiss",
    "/preview/da/login",           "/preview/da/logout",       "/preview/da/redeem",
    "/preview/da/refresh-balance", "/preview/da/rules",        "/preview/da/test",
};

constexpr std::array<std::string_view, 9> kItemActions = {
    "show", "name", "grip", "views", "ignored", "transform", "reproject", "regenerate", "upgrade-hq",
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_valid_item_id(std::string_view id) {
  // "007" passes, while "", "-1" and any nineteen-digit string fail.
  return !id.empty() && id.size() <= 18 && std::all_of(id.begin(), id.end(), is_ascii_digit);
}

bool is_allowed_action_path(std::string_view path) {
  if (std::find(kFixedActions.begin(), kFixedActions.end(), path) != kFixedActions.end()) return true;
  if (!path.starts_with(kItemsPrefix)) return false;
  const std::string_view rest = path.substr(kItemsPrefix.size());
  const auto slash = rest.find('/');
  // "/preview/items/42/show" passes. "/preview/items/x/show" fails on the id, and
  // "/preview/items/42/show/x" fails because the whole rest must match one sub-action.
  if (slash == std::string_view::npos || !is_valid_item_id(rest.substr(0, slash))) return false;
  const std::string_view action = rest.substr(slash + 1);
  return std::find(kItemActions.begin(), kItemActions.end(), action) != kItemActions.end();
}

std::optional<ImageTarget> image_path_mime(std::string_view path) {
  if (path == "/preview/camera.jpg") return ImageTarget{path, "image/jpeg"};
  constexpr std::string_view kCleanSuffix = "/clean.png";
  // Cut at the first "?v="; without one, find gives npos and the whole path is kept.
  // "/preview/items/42/clean.png?v=3" becomes "/preview/items/42/clean.png", while
  // "/preview/camera.jpg?v=1" fails because the camera path was compared before the cut.
  const std::string_view fetch = path.substr(0, path.find("?v="));
  // The length check keeps the prefix and suffix from overlapping before the id between them is
  // cut out.
  if (fetch.size() < kItemsPrefix.size() + kCleanSuffix.size() || !fetch.starts_with(kItemsPrefix) ||
      !fetch.ends_with(kCleanSuffix)) {
    return std::nullopt;
  }
  const std::string_view id =
      fetch.substr(kItemsPrefix.size(), fetch.size() - kItemsPrefix.size() - kCleanSuffix.size());
  if (!is_valid_item_id(id)) return std::nullopt;
  // The returned view is a prefix of the caller's string and is valid only while that string
  // lives.
  return ImageTarget{fetch, "image/png"};
}

// No check is made here; an unchecked id goes into the path as given.
std::string item_path(std::string_view id) { return std::string(kItemsPrefix).append(id); }
std::string item_model_glb_path(std::string_view id) { return item_path(id).append("/model.glb"); }
std::string item_model_page_path(std::string_view id) { return item_path(id).append("/model"); }

}  // namespace pelmox::api
