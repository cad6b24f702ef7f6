// The window theme command and the window-event handler of the Studio.
#pragma once

#include "framework/app.hpp"
#include "framework/application.hpp"
#include "framework/result.hpp"

#include <string>
#include <string_view>

namespace pelmox::main {

// Dark only for exactly "dark" (letter case counts); every other text means light.
bool is_dark_theme(std::string_view theme);

// The page's command (main thread): gives the calling window `window` the frame colours of the
// theme. A window that is gone is left alone; there is no error of its own.
framework::Result<void> set_window_theme(const framework::AppHandle& app, const std::string& window,
                                         const std::string& theme);

// The window-event handler: destroying "main" destroys "hq-offer" too.
void handle_window_event(framework::AppHandle& app, const std::string& label, framework::WindowEvent event);

}  // namespace pelmox::main
