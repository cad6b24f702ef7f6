/*
 * Creates, places, shows and hides the HQ overlay window. The options build it hidden, fixed-size,
 * frameless and out of the taskbar. show_or_hide_hq_overlay creates it on first need, then
 * place_hq_overlay picks a monitor and moves it to the corner computed by hq_overlay_position
 * before it is shown. set_hq_overlay runs that same work on the main thread from a task of the run
 * time.
 */
#include "main/hq_overlay.hpp"

#include "framework/window.hpp"
#include "main/app_config.hpp"
#include "main/hq_overlay_placement.hpp"
#include "main/main_thread.hpp"

namespace pelmox::main {

framework::WindowOptions hq_overlay_window_options() {
  framework::WindowOptions options;
  options.label = kOverlayWindow;
  options.url = "index.html#hq-overlay";
  options.title = "Pelmox — HQ";
  options.width = static_cast<int>(kHqOverlayWidth);
  options.height = static_cast<int>(kHqOverlayHeight);
  options.resizable = false;
  options.decorations = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.focus_on_show = false;
  options.visible = false;  // shown only once it has been placed
  return options;
}

void place_hq_overlay(framework::AppHandle& app, framework::Window& overlay) {
  std::optional<framework::MonitorInfo> monitor;
  if (auto* main_window = app.window(kMainWindow)) monitor = main_window->monitor();
  if (!monitor) monitor = overlay.monitor();
  if (!monitor) monitor = overlay.primary_monitor();
  if (!monitor) return;
  const auto corner =
      hq_overlay_position(MonitorArea{monitor->x, monitor->y, monitor->width, monitor->height, monitor->scale});
  overlay.move_physical(corner.x, corner.y);
}

framework::Result<void> show_or_hide_hq_overlay(framework::AppHandle& app, bool visible) {
  framework::Window* overlay = app.window(kOverlayWindow);
  if (!visible) {
    if (overlay) overlay->hide();
    // Hiding when no overlay exists yet counts as success.
    return {};
  }
  if (!overlay) {
    overlay = app.create_window(hq_overlay_window_options());
    if (!overlay) return framework::fail(framework::ErrorKind::process, kHqOverlayOpenFailedText);
  }
  place_hq_overlay(app, *overlay);
  // Topmost is set again on every showing, not only through the creation options.
  overlay->set_always_on_top(true);
  overlay->show();
  return {};
}

runtime::Task<framework::Result<void>> set_hq_overlay(framework::AppHandle app, bool visible) {
  // Named first: GCC 12 destroys some temporaries of a co_await expression twice.
  auto work = [app, visible]() mutable { return show_or_hide_hq_overlay(app, visible); };
  // The lambda holds its own copy of the handle and flag, so the main-thread work does not refer
  // to this coroutine's parameters.
  auto done = on_main_thread(app, std::move(work));
  co_return co_await std::move(done);
}

}  // namespace pelmox::main
