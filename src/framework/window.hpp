// A top-level window with one web view showing a page of the embedded front end.
//
// Main thread only: every method here touches GTK. From another thread go through
// AppHandle::run_on_main. Windows are owned by the framework; a Window* stays valid until the
// window is destroyed (AppHandle::window() then gives null).
//
// Positions and sizes given in physical pixels are the monitor's device pixels (logical
// pixels times the scale factor).
#pragma once

#include "framework/config.hpp"

#include <cstdint>
#include <optional>
#include <string>

// GTK's and WebKit's own struct tags, declared here so this header needs neither library.
typedef struct _GtkWidget GtkWidget;          // NOLINT(bugprone-reserved-identifier): the library's name
typedef struct _WebKitWebView WebKitWebView;  // NOLINT(bugprone-reserved-identifier): the library's name

namespace pelmox::framework {

struct AppCore;

struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;  // full rectangle, physical pixels
  double scale = 1.0;                       // physical pixels per logical pixel
};

class Window {
 public:
  Window(AppCore& core, WindowOptions options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return options_.label; }

  void show();
  void hide();
  bool is_visible() const;
  // Whether the window is minimised (iconified) by the window system.
  bool is_minimized() const;
  // Shows, raises and (when the window takes focus) focuses it.
  void present();
  // Destroys the window and its view; the window-event handler then sees Destroyed.
  void destroy();
  // As the window's own close button: a close request, then destruction.
  void close();

  void move_physical(int x, int y);
  void set_always_on_top(bool on_top);

  // The monitor that shows the window (the one with most of it), or nothing.
  std::optional<MonitorInfo> monitor() const;
  // The primary monitor of the window's display (the first one when none is primary).
  std::optional<MonitorInfo> primary_monitor() const;

  // The toolkit's dark or light theme variant for this window's frame.
  void set_dark_theme(bool dark);
  // The window system's handle of the top-level window (an X11 window id), 0 before it exists.
  std::uintptr_t native_handle() const;

 private:
  friend struct WindowInternals;  // the rest of the framework (framework/window_internals.hpp)

  void create_view();  // creates the web view and loads the page
  void load_event(int webkit_load_event);

  AppCore& core_;
  WindowOptions options_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
};

}  // namespace pelmox::framework
