/*
 * Wraps one GTK toplevel that holds one WebKit view showing a page from the application's own
 * origin. The constructor builds and configures the toplevel and routes its close and destroy
 * signals to AppCore. create_view, which does nothing before the toplevel exists or a second time,
 * builds the view with its own content manager attached to the core's channel, keeps navigation on
 * the origin and loads the page. Load progress flows back through load_event to AppCore's
 * page_committed and page_loaded. The destroy handler clears window_, and the methods check it
 * first, doing nothing once the toplevel is gone.
 */
#include "framework/window.hpp"

#include "framework/app_core.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <iostream>
#include <string_view>

namespace pelmox::framework {

namespace {

// Converts a monitor's logical geometry to device pixels by multiplying by its integer scale
// factor; for example, a 1280x720 area at x 1920 with scale 2 gives x 3840, width 2560, height
// 1440 and scale 2.0. A scale below 1 counts as 1.
std::optional<MonitorInfo> describe(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  if (scale < 1) scale = 1;
  return MonitorInfo{area.x * scale, area.y * scale, area.width * scale, area.height * scale,
                     static_cast<double>(scale)};
}

// Requiring the slash after the origin refuses a URI that merely begins with the origin's text,
// such as the origin followed by more host characters.
bool allowed_navigation(const char* uri) {
  if (!uri) return false;
  std::string_view text(uri);
  return text.starts_with(std::string(kOrigin) + "/");
}

// Navigation that leaves the origin and every new-window action are ignored; returning FALSE
// leaves the remaining decision types to WebKit's default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      // Every navigation, of the page or of a frame, stays on the application's own origin: a
      // page from anywhere else could call commands. A dropped file lands here as file://.
      if (!allowed_navigation(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// No page may open a new view (window.open, target=_blank).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The engine says nothing when a page's process dies, and the window stays empty; the
// line on standard error is what tells a crash from a page that hangs.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Any other termination reason keeps this default wording.
  const char* why = "ended by the program";
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) why = "crashed";
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) why = "went over its memory limit";
  std::cerr << "The web process of the window `" << static_cast<Window*>(data)->label() << "` " << why << "."
            << std::endl;
}

}  // namespace

Window::Window(AppCore& core, WindowOptions options) : core_(core), options_(std::move(options)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, options_.title.c_str());
  gtk_window_set_default_size(w, options_.width, options_.height);
  // The minimum size hint is set only when at least one minimum is given, so an unset pair adds no
  // constraint.
  if (options_.min_width > 0 || options_.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!options_.resizable) {
    // The size request pins a non-resizable window at its given width and height.
    gtk_widget_set_size_request(window_, options_.width, options_.height);
    gtk_window_set_resizable(w, FALSE);
  }
  if (options_.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(w, options_.decorations);
  gtk_window_set_keep_above(w, options_.always_on_top);
  if (options_.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
  }
  if (!options_.focus_on_show) gtk_window_set_focus_on_map(w, FALSE);
  // The application icon is decoded from the configured PNG bytes; bytes that do not decode leave
  // the window without an icon and report nothing.
  const auto& icon = core_.context.config.icon_png;
  if (!icon.empty()) {
    GRef<GInputStream> stream(
        g_memory_input_stream_new_from_data(icon.data(), static_cast<gssize>(icon.size()), nullptr));
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr)) {
      gtk_window_set_icon(w, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  if (options_.background) {
    // The window's own colour shows until the view exists.
    GtkCssProvider* css = gtk_css_provider_new();
    // The alpha byte becomes a fraction; for example, colour 30,30,30 with alpha 255 gives
    // rgba(30,30,30,1.000).
    char text[96];
    std::snprintf(text, sizeof text, "window { background-color: rgba(%u,%u,%u,%.3f); }", options_.background->r,
                  options_.background->g, options_.background->b, options_.background->a / 255.0);
    gtk_css_provider_load_from_data(css, text, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  // The handler is told of the close request, and returning FALSE lets GTK go on to destroy the
  // toplevel, which fires the destroy handler below.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<Window*>(data);
                     AppHandle app = self->core_.handle();
                     if (self->core_.description.window_event_handler) {
                       self->core_.description.window_event_handler(app, self->label(), WindowEvent::CloseRequested);
                     }
                     return FALSE;  // go on: the window is destroyed
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Window*>(data);
                     // window_ is cleared before window_destroyed, which deletes this object, so
                     // nothing may touch self afterwards.
                     self->window_ = nullptr;
                     self->core_.window_destroyed(*self);  // deletes *self
                   }),
                   this);
  // Realizing creates the GdkWindow even for a hidden window, so native_handle, set_dark_theme and
  // monitor have something to work on before the first show.
  gtk_widget_realize(window_);
  if (options_.visible) gtk_widget_show(window_);
}

Window::~Window() = default;

void Window::create_view() {
  if (view_ || !window_) return;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // No composited (GPU) drawing of the page: it costs about a quarter second before the first
  // paint and about 70 MiB in the web process, and these pages draw as well without it (WebGL
  // included).
  // The viewer benchmark sets PELMOX_BENCH_ACCELERATION=always to measure the other policy.
  const char* bench_policy = g_getenv("PELMOX_BENCH_ACCELERATION");
  // Composited drawing is chosen only when the variable is exactly "always"; any other value or
  // its absence gives NEVER.
  const bool composited = bench_policy && std::string_view(bench_policy) == "always";
  webkit_settings_set_hardware_acceleration_policy(
      settings, composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Each view has a content manager of its own, so a message tells which window sent it.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The manager is attached to the core's channel before the view is built with it.
  core_.attach_channel(manager);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core_.web_context, "settings", settings,
                                       "user-content-manager", manager, nullptr));
  // The view holds its own references to the settings and the manager, so ours are dropped.
  g_object_unref(settings);
  g_object_unref(manager);
  if (options_.background) {
    GdkRGBA colour{options_.background->r / 255.0, options_.background->g / 255.0, options_.background->b / 255.0,
                   options_.background->a / 255.0};
    webkit_web_view_set_background_color(view_, &colour);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     static_cast<Window*>(data)->load_event(event);
                   }),
                   this);
  // A failed load is reported to the core as loaded, so nothing waiting on the page stays waiting;
  // loaded_ stays false, so the page still does not count as loaded.
  g_signal_connect(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
                     auto* self = static_cast<Window*>(data);
                     self->core_.page_loaded(*self);
                     return FALSE;
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // The view is the window's keyboard focus: keys reach the page as soon as the window is
  // active, not only after a click or a Tab has put the toolkit's focus on the view.
  if (options_.focus_on_show)
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  else
    gtk_widget_set_can_focus(GTK_WIDGET(view_), FALSE);
  // Leading slashes of the configured URL are dropped so exactly one slash follows the origin; for
  // example, "/index.html" and "//index.html" both become the origin plus "/index.html", and an
  // empty URL gives the origin plus "/".
  std::string url = std::string(kOrigin) + "/";
  std::string_view page = options_.url;
  while (page.starts_with('/')) page.remove_prefix(1);
  url += page;
  webkit_web_view_load_uri(view_, url.c_str());
}

// COMMITTED comes before FINISHED for a page, so the core hears of the commit first; only FINISHED
// sets loaded_.
void Window::load_event(int event) {
  if (event == WEBKIT_LOAD_COMMITTED) core_.page_committed(*this);
  if (event == WEBKIT_LOAD_FINISHED) {
    loaded_ = true;
    core_.page_loaded(*this);
  }
}

void Window::show() {
  if (window_) gtk_widget_show(window_);
}

void Window::hide() {
  if (window_) gtk_widget_hide(window_);
}

bool Window::is_visible() const { return window_ && gtk_widget_get_visible(window_); }

bool Window::is_minimized() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// Without focus on show, the window is only shown and raised, so it does not take keyboard focus
// from another window.
void Window::present() {
  if (!window_) return;
  if (options_.focus_on_show) {
    gtk_window_present(GTK_WINDOW(window_));
  } else {
    gtk_widget_show(window_);
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) gdk_window_raise(gdk);
  }
}

// Destroying the toplevel runs the destroy handler, which deletes this object.
void Window::destroy() {
  if (window_) gtk_widget_destroy(window_);  // `this` is gone afterwards
}

// Behaves as the close button: the delete-event handler reports CloseRequested before the window
// is destroyed.
void Window::close() {
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

// Physical coordinates are divided by the scale factor and rounded; for example, x 1001 at scale 2
// gives 500.5, which moves to 501.
void Window::move_physical(int x, int y) {
  if (!window_) return;
  int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(x / static_cast<double>(scale))),
                  static_cast<int>(std::lround(y / static_cast<double>(scale))));
}

void Window::set_always_on_top(bool on_top) {
  if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
}

std::optional<MonitorInfo> Window::monitor() const {
  if (!window_) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return std::nullopt;
  return describe(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
}

// Without a marked primary monitor, the first monitor stands in; with no monitors the result is
// empty.
std::optional<MonitorInfo> Window::primary_monitor() const {
  GdkDisplay* display = window_ ? gtk_widget_get_display(window_) : gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return describe(monitor);
}

// The dark variant is applied only on X11; on any other backend the call does nothing.
void Window::set_dark_theme(bool dark) {
  if (!window_) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk && GDK_IS_X11_WINDOW(gdk)) gdk_x11_window_set_theme_variant(gdk, dark ? const_cast<char*>("dark") : nullptr);
}

// The X11 window id, or 0 when the window is gone, not realized or not on X11.
std::uintptr_t Window::native_handle() const {
  if (!window_) return 0;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gdk));
  return 0;
}

}  // namespace pelmox::framework
