// The floors of the start-up benchmark: the least a WebKitGTK program can do to show a page with
// the Studio's view settings. One window, one view; once loaded it prints the page's milestones
// (first_paint.hpp) as "first-paint <JSON>" and stays open until killed.
//
//   bench_floor_window                 a one-line static page (the one-line floor)
//   bench_floor_window --studio-page   the Studio's own built page through pelmox://localhost,
//                                      answered as the Studio answers it (its policy, headers
//                                      and 3.5 KiB pieces) but with no command channel (the page floor)
//   bench_floor_window --polls <folder> [--hidden]
//                                      the one-line page making the Studio's idle calls at the
//                                      page's cadences through a bare script message with reply,
//                                      answered at once with the texts <folder>/<command>.json
//                                      (the idle floor); --hidden hides the window once loaded
#include "first_paint.hpp"
#include "framework/assets.hpp"
#include "framework/config.hpp"
#include "framework/piece_stream.hpp"
#include "main/app_config.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>floor</title></head>"
    "<body style='background:#e9e8e3'><div id='root'>floor</div></body></html>";

// The page's idle polls (frontend/src/state/shell.ts): the scanner's status and then its state
// every 1.15 s after both settle, the log every 4.5 s with the log panel closed; an answer equal
// to the last one is not parsed again, as the page's invokeSame does.
constexpr const char* kPollScript = R"(
  const post = (name) => window.webkit.messageHandlers.floor.postMessage(name);
  const last = {};
  const every = (period, names) => {
    const round = async () => {
      for (const name of names) {
        const text = await post(name);
        if (last[name] !== text) { last[name] = text; JSON.parse(text); }
      }
      setTimeout(round, period);
    };
    round();
  };
  every(1150, ['backend_status', 'api_get_state']);
  every(4500, ['api_get_logs']);
)";

// The answer texts by command name (<folder>/<command>.json), as the Studio gave them.
std::map<std::string, std::string> g_answers;

gboolean on_poll(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  gchar* name = jsc_value_to_string(value);
  const auto found = g_answers.find(name ? name : "");
  g_free(name);
  if (found == g_answers.end()) {
    webkit_script_message_reply_return_error_message(reply, "unknown");
    return TRUE;
  }
  GBytes* bytes = g_bytes_new_static(found->second.data(), found->second.size());
  JSCValue* answer = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

bool g_hide_when_loaded = false;

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (g_hide_when_loaded) gtk_widget_hide(gtk_widget_get_toplevel(GTK_WIDGET(view)));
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

// One response as the Studio's scheme gives it: its body in pieces, and the same headers.
void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
             const std::string& policy) {
  GInputStream* stream = pelmox::framework::piece_stream_new(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The embedded files of the Studio's page, and nothing else (no calls, no answers).
void serve_studio_page(WebKitURISchemeRequest* request, gpointer data) {
  const std::string& policy = *static_cast<const std::string*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path ? raw_path : "";
  auto asset = pelmox::framework::find_asset(pelmox::generated::embedded_assets(),
                                             path == "/" ? std::string_view("/index.html") : path);
  if (!asset) {
    static constexpr std::string_view kNotFound = "Not Found";
    GBytes* body = g_bytes_new_static(kNotFound.data(), kNotFound.size());
    respond(request, 404, "text/plain; charset=utf-8", body, policy);
    g_bytes_unref(body);
    return;
  }
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  respond(request, 200, asset->mime_type, body, policy);
  g_bytes_unref(body);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  const bool studio_page = argc > 1 && std::string_view(argv[1]) == "--studio-page";
  const bool polls = argc > 2 && std::string_view(argv[1]) == "--polls";
  if (polls) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      g_answers[entry.path().stem().string()] = text.str();
    }
    g_hide_when_loaded = argc > 3 && std::string_view(argv[3]) == "--hidden";
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 720);
  // Drawn as the Studio draws its views, so the comparison is like with like: one persistent
  // context with its data under HOME (the benchmark's launcher gives a private one) and the same
  // memory limit, the document-viewer cache model, and no composited (GPU) drawing.
  const char* home = g_get_home_dir();
  gchar* data_dir = g_build_filename(home, ".local", "share", "floor-window", "webview", nullptr);
  gchar* cache_dir = g_build_filename(home, ".cache", "floor-window", "webview", nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, pelmox::framework::kWebProcessMemoryLimitMiB);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme as the Studio registers it: secure and CORS-enabled, every answer under its policy.
  static std::string policy;
  if (studio_page) {
    policy = pelmox::framework::compose_policy(pelmox::main::content_security_policy(),
                                               pelmox::generated::embedded_assets().script_hashes);
    const std::string scheme(pelmox::framework::kScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_studio_page, &policy, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (polls) {
    g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_poll), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (studio_page) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(pelmox::framework::kOrigin) + "/index.html").c_str());
  } else if (polls) {
    const std::string page = std::string(kPage).replace(std::string_view(kPage).find("</body>"), 0,
                                                        std::string("<script>") + kPollScript + "</script>");
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "http://floor.localhost/");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://floor.localhost/");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
