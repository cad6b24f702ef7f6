// The floor of the start-up benchmark: the least a WebKitGTK program can do to show a page.
// One window, one view, a static page; once loaded it prints the page's first paint as
// "first-paint-epoch-ms <ms since the epoch>" and stays open until killed.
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
      view, bench::kFirstPaint, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        std::printf("first-paint-epoch-ms %.3f\n", value ? jsc_value_to_double(value) : -1.0);
        std::fflush(stdout);
        if (value) g_object_unref(value);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 720);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://floor.localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
