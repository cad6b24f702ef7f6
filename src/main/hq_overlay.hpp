// The HQ overlay window (kOverlayWindow): a small frameless card above every window in the lower
// right corner of the monitor that shows the main window. It is created on the first request
// to show it, moved into place on every showing, and shown without taking the focus (the
// user's game keeps it).
#pragma once

#include "framework/app.hpp"
#include "framework/config.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"

namespace pelmox::framework {
class Window;
}

namespace pelmox::main {

inline constexpr const char* kHqOverlayOpenFailedText = "Не удалось открыть всплывающее окно HQ.";

framework::WindowOptions hq_overlay_window_options();

// Main thread. Moves the overlay into the lower right corner of the monitor of the main
// window (else its own monitor, else the primary one); does nothing when no monitor is known.
void place_hq_overlay(framework::AppHandle& app, framework::Window& overlay);

// Main thread. Shows the overlay (creating and placing it first) or hides it. Fails only when
// the window cannot be created; every other failure is ignored.
framework::Result<void> show_or_hide_hq_overlay(framework::AppHandle& app, bool visible);

// The page's command: the same from a task of the run time. Each call does its whole work in
// one turn of the main loop, so calls that race still make a single window.
runtime::Task<framework::Result<void>> set_hq_overlay(framework::AppHandle app, bool visible);

}  // namespace pelmox::main
