#include "framework/tray.hpp"

#include "framework/gobject_ref.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

// AppIndicator marks parts of its own header deprecated; the parts used here are current.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

#include <cerrno>
#include <cstring>
#include <utility>

namespace pelmox::framework {
namespace {

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFree>;

// One menu item's link back to its tray: owned by the tray, handed to the "activate" signal.
struct ItemLink {
  std::string id;
  const std::function<void(const std::string&)>* on_click;
};

// StatusNotifierItem carries an icon by name and theme folder, not by pixels, so the PNG is
// written to a private per-user folder under a fixed name: each start replaces the previous
// copy instead of leaving another file behind.
struct IconFile {
  std::string folder;
  std::string name;  // file name without ".png", the icon name for AppIndicator
};

Result<IconFile> write_icon(const std::string& tray_id, const std::vector<std::uint8_t>& png) {
  const char* program = g_get_prgname() ? g_get_prgname() : "app";
  IconFile icon;
  GString folder(g_build_filename(g_get_user_runtime_dir(), program, "tray", nullptr));
  icon.folder = folder.get();
  if (g_mkdir_with_parents(icon.folder.c_str(), 0700) != 0) {
    return fail(ErrorKind::io, "cannot create the tray icon folder " + icon.folder + ": " + std::strerror(errno));
  }
  icon.name = std::string(program) + "-" + tray_id;
  GString path(g_build_filename(icon.folder.c_str(), (icon.name + ".png").c_str(), nullptr));
  GError* error = nullptr;
  // g_file_set_contents writes a temporary file and renames it over the old one.
  if (!g_file_set_contents(path.get(), reinterpret_cast<const gchar*>(png.data()), static_cast<gssize>(png.size()),
                           &error)) {
    std::string text = "cannot write the tray icon: " + std::string(error->message);
    g_error_free(error);
    return fail(ErrorKind::io, text);
  }
  return icon;
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* link = static_cast<ItemLink*>(data);
  if (*link->on_click) (*link->on_click)(link->id);
}

// AppIndicator 0.5.92 asks for the session bus and starts watching for the panel's watcher
// at the same time, both asynchronously. When the watcher is already on the bus and the watch
// answers first (a loaded machine delays the library's own bus request, which goes through
// GLib's worker threads), the library builds its watcher proxy with no connection: GIO
// reports "g_dbus_proxy_new: assertion 'G_IS_DBUS_CONNECTION (connection)' failed" and the
// item never registers, until the panel itself restarts. Taking the bus beforehand does not
// help: the library's request still completes through a worker thread. So the tray watches
// the watcher too and, when a present watcher has not seen the item after a while, builds
// the indicator once more: the bus is up by then, and a second lost race is retried the same way.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr guint kRegisterWaitSeconds = 3;
constexpr int kMaxRebuilds = 5;  // a panel that refuses the item is not asked forever

}  // namespace

struct Tray::Impl {
  std::string id;
  std::string tooltip;
  IconFile icon;
  std::function<void(const std::string&)> on_click;
  std::vector<std::unique_ptr<ItemLink>> links;
  GRef<GtkWidget> menu;  // a sunk reference of ours
  GRef<AppIndicator> indicator;
  guint watch = 0;  // our own watch on the panel's watcher
  bool watcher_present = false;
  guint register_check = 0;  // pending check that the item reached the watcher
  int rebuilds = 0;

  bool build_indicator();
  void drop_indicator();
  void arm_register_check();
  void cancel_register_check();

  static gboolean check_registered(gpointer data);
  static void on_connection_changed(AppIndicator*, gboolean connected, gpointer data);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data);
};

gboolean Tray::Impl::check_registered(gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->register_check = 0;
  gboolean connected = FALSE;
  if (impl->indicator) g_object_get(impl->indicator.get(), "connected", &connected, nullptr);
  if (connected || !impl->watcher_present || impl->rebuilds >= kMaxRebuilds) return G_SOURCE_REMOVE;
  ++impl->rebuilds;
  impl->drop_indicator();
  if (impl->build_indicator()) impl->arm_register_check();
  return G_SOURCE_REMOVE;
}

void Tray::Impl::on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
  if (connected) static_cast<Impl*>(data)->cancel_register_check();
}

void Tray::Impl::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->watcher_present = true;
  impl->arm_register_check();
}

void Tray::Impl::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->watcher_present = false;
  impl->cancel_register_check();
}

bool Tray::Impl::build_indicator() {
  // The icon name is given at creation so the item never appears without its picture.
  AppIndicator* made =
      icon.folder.empty() ? app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                          : app_indicator_new_with_path(id.c_str(), icon.name.c_str(),
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon.folder.c_str());
  if (!made) return false;
  indicator.reset(made);
  g_signal_connect(made, "connection-changed", G_CALLBACK(Impl::on_connection_changed), this);
  app_indicator_set_title(made, tooltip.c_str());
  if (!icon.name.empty()) app_indicator_set_icon_full(made, icon.name.c_str(), tooltip.c_str());
  app_indicator_set_menu(made, GTK_MENU(menu.get()));
  app_indicator_set_status(made, APP_INDICATOR_STATUS_ACTIVE);
  return true;
}

void Tray::Impl::drop_indicator() {
  if (!indicator) return;
  g_signal_handlers_disconnect_by_data(indicator.get(), this);
  // An indicator that lost the race keeps a reference to itself inside the library, so
  // releasing ours alone would leave its object on the bus, under the path its successor needs.
  g_object_run_dispose(G_OBJECT(indicator.get()));
  indicator.reset();
}

void Tray::Impl::arm_register_check() {
  if (register_check == 0) register_check = g_timeout_add_seconds(kRegisterWaitSeconds, Impl::check_registered, this);
}

void Tray::Impl::cancel_register_check() {
  if (register_check != 0) g_source_remove(register_check);
  register_check = 0;
}

Result<std::unique_ptr<Tray>> Tray::create(TrayOptions options) {
  if (options.id.empty()) return fail(ErrorKind::invalid_input, "a tray icon needs an id");
  auto impl = std::make_unique<Impl>();
  impl->id = options.id;
  impl->tooltip = options.tooltip;
  impl->on_click = std::move(options.on_menu_click);

  GtkWidget* menu = gtk_menu_new();
  if (!menu) return fail(ErrorKind::internal, "cannot create the tray menu");
  impl->menu.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  for (const auto& entry : options.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
    if (!item) return fail(ErrorKind::internal, "cannot create the tray menu item " + entry.id);
    auto link = std::make_unique<ItemLink>(ItemLink{entry.id, &impl->on_click});
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), link.get());
    impl->links.push_back(std::move(link));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }

  if (!options.icon_png.empty()) {
    auto written = write_icon(options.id, options.icon_png);
    if (!written) return written.failure();
    impl->icon = std::move(written).value();
  }

  if (!impl->build_indicator()) return fail(ErrorKind::internal, "cannot create the tray icon " + options.id);
  impl->watch = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 Impl::on_watcher_appeared, Impl::on_watcher_vanished, impl.get(), nullptr);
  return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Tray::~Tray() {
  if (!impl_) return;
  if (impl_->watch != 0) g_bus_unwatch_name(impl_->watch);
  impl_->cancel_register_check();
  if (impl_->indicator) {
    g_signal_handlers_disconnect_by_data(impl_->indicator.get(), impl_.get());
    // Passive status takes the item off the host before the object goes away.
    app_indicator_set_status(impl_->indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
  }
  impl_->indicator.reset();
  if (impl_->menu) gtk_widget_destroy(impl_->menu.get());
  impl_->menu.reset();
}

const std::string& Tray::id() const { return impl_->id; }

}  // namespace pelmox::framework
