// What the application tells the framework about itself: identity, the windows created at
// start-up, the content security policy of its pages and the built-in commands each window
// may call. Built once before the loop runs; read-only afterwards.
#pragma once

#include "framework/assets.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::framework {

// Every page is served from this scheme, under one origin.
inline constexpr std::string_view kScheme = "pelmox";
inline constexpr std::string_view kOrigin = "pelmox://localhost";

// What the main page and the overlay may hold together, in MiB, before the engine starts to
// let go (the web context's memory limit).
inline constexpr unsigned kWebProcessMemoryLimitMiB = 1024;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A window and its web view. Sizes are logical pixels; 0 means "not set".
struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // a page of the embedded front end, may carry "#hash"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus_on_show = true;       // false: neither the window nor its view takes focus when shown
  bool visible = true;             // shown as soon as it is created
  std::optional<Rgba> background;  // window and view before the page paints
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;               // names the per-user folders (web view data lives there)
  std::vector<WindowOptions> windows;   // created, in this order, when the loop starts
  std::string content_security_policy;  // the script bundle's hash is added under script-src
  // Built-in commands ("plugin:…") and the labels of the windows allowed to call each.
  std::map<std::string, std::set<std::string>, std::less<>> permissions;
  // PNG bytes of the windows' icon (may be empty).
  std::vector<std::uint8_t> icon_png;
};

// The finished application context handed to the builder.
struct AppContext {
  AppConfig config;
  const EmbeddedAssets* assets = nullptr;
};

}  // namespace pelmox::framework
