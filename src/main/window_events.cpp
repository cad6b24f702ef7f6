/*
 * Applies a page's chosen theme to a window's frame and caption, and destroys the overlay along
 * with the main window.
 */
#include "main/window_events.hpp"

#include "framework/window.hpp"
#include "main/app_config.hpp"
#include "platform/window_caption.hpp"

namespace pelmox::main {

bool is_dark_theme(std::string_view theme) { return theme == "dark"; }

framework::Result<void> set_window_theme(const framework::AppHandle& app, const std::string& window,
                                         const std::string& theme) {
  framework::Window* found = app.window(window);
  if (!found) return {};
  bool dark = is_dark_theme(theme);
  found->set_dark_theme(dark);
  // The toolkit window and the platform caption get the same flag, so the frame and the caption
  // always agree.
  platform::set_caption_theme(found->native_handle(), dark);
  return {};
}

void handle_window_event(framework::AppHandle& app, const std::string& label, framework::WindowEvent event) {
  // Only the main window's destruction counts; if the overlay is already gone, nothing is done.
  if (event != framework::WindowEvent::Destroyed || label != kMainWindow) return;
  if (framework::Window* overlay = app.window(kOverlayWindow)) overlay->destroy();
}

}  // namespace pelmox::main
