// The floor of the start-up benchmark: the least a WebKitGTK program can do to show a page with
// the Studio's view settings. One window, one view, a static page; once loaded it prints the page's milestones
// (first_paint.hpp) as "first-paint <JSON>" and stays open until killed.
#include "first_paint.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>floor</title></head>"
    "<body style='background:#e9e8e3'><div id='root'>floor</div></body></html>";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view, bench::kPaintMilestones, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        gchar* text = value ? jsc_value_to_string(value) : nullptr;
        std::printf("first-paint %s\n", text ? text : "{}");
        std::fflush(stdout);
        g_free(text);
        if (value) g_object_unref(value);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 720);
  // Drawn as the Studio draws its views, so the comparison is like with like: one persistent
  // context with its data under HOME (the benchmark's launcher gives a private one), the
  // document-viewer cache model, and no composited (GPU) drawing.
  const char* home = g_get_home_dir();
  gchar* data_dir = g_build_filename(home, ".local", "share", "floor-window", "webview", nullptr);
  gchar* cache_dir = g_build_filename(home, ".cache", "floor-window", "webview", nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://floor.localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
