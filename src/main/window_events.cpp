#include "main/window_events.hpp"

#include "framework/window.hpp"
#include "main/app_config.hpp"
#include "platform/window_caption.hpp"

namespace pelmox::main {

bool is_dark_theme(std::string_view theme) { return theme == "dark"; }

void set_window_theme(framework::AppHandle& app, std::string_view window_label, std::string_view theme) {
  framework::Window* window = app.window(window_label);
  if (!window) return;
  bool dark = is_dark_theme(theme);
  window->set_dark_theme(dark);
  platform::set_caption_theme(window->native_handle(), dark);
}

void handle_window_event(framework::AppHandle& app, const std::string& label, framework::WindowEvent event) {
  if (event != framework::WindowEvent::Destroyed || label != kMainWindow) return;
  if (framework::Window* overlay = app.window(kOverlayWindow)) overlay->destroy();
}

}  // namespace pelmox::main
