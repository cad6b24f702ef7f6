// A tray icon with a flat menu, published as a StatusNotifierItem on the session bus
// (Ayatana AppIndicator, the menu over com.canonical.dbusmenu). Where no StatusNotifier host
// runs, AppIndicator falls back to an XEmbed icon by itself; a missing host is not an error.
//
// Main thread only: build, use and destroy a Tray there. Menu clicks arrive on the main thread.
#pragma once

#include "framework/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pelmox::framework {

struct TrayMenuItem {
  std::string id;     // handed to the click callback
  std::string label;  // shown as is (no mnemonics)
};

struct TrayOptions {
  std::string id;       // the item's id on the bus
  std::string tooltip;  // the item's title and the icon's description
  std::vector<TrayMenuItem> menu;
  std::vector<std::uint8_t> icon_png;  // the icon as PNG bytes; empty: no icon of ours
  std::function<void(const std::string& item_id)> on_menu_click;
};

class Tray {
 public:
  // The new icon, or the reason it could not be built.
  static Result<std::unique_ptr<Tray>> create(TrayOptions options);

  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const;

 private:
  struct Impl;
  explicit Tray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmox::framework
