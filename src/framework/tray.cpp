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

}  // namespace

struct Tray::Impl {
  std::string id;
  std::function<void(const std::string&)> on_click;
  std::vector<std::unique_ptr<ItemLink>> links;
  GRef<GtkWidget> menu;  // a sunk reference of ours
  GRef<AppIndicator> indicator;
};

Result<std::unique_ptr<Tray>> Tray::create(TrayOptions options) {
  if (options.id.empty()) return fail(ErrorKind::invalid_input, "a tray icon needs an id");
  auto impl = std::make_unique<Impl>();
  impl->id = options.id;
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

  IconFile icon;
  if (!options.icon_png.empty()) {
    auto written = write_icon(options.id, options.icon_png);
    if (!written) return written.failure();
    icon = std::move(written).value();
  }

  // The icon name is given at creation so the item never appears without its picture.
  AppIndicator* indicator =
      icon.folder.empty() ? app_indicator_new(options.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                          : app_indicator_new_with_path(options.id.c_str(), icon.name.c_str(),
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon.folder.c_str());
  if (!indicator) return fail(ErrorKind::internal, "cannot create the tray icon " + options.id);
  impl->indicator.reset(indicator);
  app_indicator_set_title(indicator, options.tooltip.c_str());
  if (!icon.name.empty()) {
    app_indicator_set_icon_full(indicator, icon.name.c_str(), options.tooltip.c_str());
  }
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Tray::~Tray() {
  if (impl_ && impl_->indicator) {
    // Passive status takes the item off the host before the object goes away.
    app_indicator_set_status(impl_->indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
  }
  if (impl_) {
    impl_->indicator.reset();
    if (impl_->menu) gtk_widget_destroy(impl_->menu.get());
    impl_->menu.reset();
  }
}

const std::string& Tray::id() const { return impl_->id; }

}  // namespace pelmox::framework
