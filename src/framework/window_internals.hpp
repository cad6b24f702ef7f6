// The framework's own access to a window's toolkit objects and page state: what the channel,
// the scheme, the events and the test driver need of a Window, kept out of its public face.
// Framework sources (and the framework's own test host) only; Studio code never includes it.
#pragma once

#include "framework/window.hpp"

namespace pelmox::framework {

struct WindowInternals {
  static WebKitWebView* web_view(const Window& window) { return window.view_; }
  static bool page_loaded(const Window& window) { return window.loaded_; }
  static void create_view(Window& window) { window.create_view(); }
};

}  // namespace pelmox::framework
