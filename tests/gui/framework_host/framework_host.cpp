// A small program on the desktop framework alone, for end-to-end tests of the framework: its
// own page and a few test commands (echo, a blocking call, a rendezvous of two calls, emit).
//
//   framework_host [--no-policy] [--pelmox-test-driver=<socket>]
//
// --no-policy serves the page without a content security policy (the control run that shows
// a probe can fail). The page records every native event in window.__received and offers
// window.call(name, args) for the commands.
#include "framework/application.hpp"
#include "framework/window.hpp"
#include "framework/window_internals.hpp"

#include <webkit2/webkit2.h>

#include <brotli/encode.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

using namespace pelmox::framework;

namespace {

constexpr std::string_view kIndex = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>host</title>
<script type="module" src="/assets/host.js"></script></head>
<body><div id="root"></div></body></html>
)";

constexpr std::string_view kScript = R"(
window.__received = [];
window.__PELMOX_RECEIVE__ = (message) => { window.__received.push(message); };
// The framework's channel, spoken by hand: a JSON call is a cancelable "pelmox:invoke" event
// that the channel's own script takes; raw bytes are a POST on the scheme.
const waiting = new Map();
let nextCall = 1;
document.addEventListener('pelmox:answer', (event) => {
  const answer = event.detail;
  const call = waiting.get(answer.id);
  if (!call) return;
  waiting.delete(answer.id);
  if (!answer.ok) call.reject(new Error(answer.value));
  else call.resolve(typeof answer.value === 'string' ? JSON.parse(answer.value) : answer.value);
});
// A call with its arguments as JSON text, sent as they stand.
window.callText = (name, text) => new Promise((resolve, reject) => {
  const id = nextCall++;
  waiting.set(id, {resolve, reject});
  const detail = {id, cmd: name, args: text};
  if (document.dispatchEvent(new CustomEvent('pelmox:invoke', {cancelable: true, detail}))) {
    waiting.delete(id);
    reject(new Error('Forbidden'));
  }
});
window.call = async (name, args) => {
  const binary = args instanceof Uint8Array || args instanceof ArrayBuffer;
  if (!binary) return window.callText(name, JSON.stringify(args ?? {}));
  const response = await fetch('/__pelmox/invoke/' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream' },
    body: args,
  });
  const type = response.headers.get('Content-Type') || '';
  if (!response.ok) throw new Error(await response.text());
  if (type.startsWith('application/octet-stream')) return await response.arrayBuffer();
  return JSON.parse(await response.text());
};
window.__PELMOX_INVOKE__ = (name, argsText) => window.call(name, JSON.parse(argsText));
document.getElementById('root').textContent = 'host ' + location.hash;
)";

// What a page can try in a view that is none of the application's windows: the channel's
// event (nothing takes it), the handler itself, and a raw-byte call on the scheme.
constexpr std::string_view kForeignCall = R"(
const taken = !document.dispatchEvent(new CustomEvent('pelmox:invoke',
    {cancelable: true, detail: {id: 1, cmd: 'tick', args: '{}'}}));
const r = await fetch('/__pelmox/invoke/tick', {method: 'POST',
    headers: {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream'}, body: new Uint8Array([1])});
return [taken, typeof window.webkit?.messageHandlers?.pelmox, r.status, r.headers.get('Content-Security-Policy')];
)";

// A frame's page: it tries every road to a command ("tick") and reports to its parent what
// it saw. A classic script, so it runs in a sandboxed frame too.
constexpr std::string_view kFrame = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="pelmox://localhost/assets/frame.js"></script></head>
<body>frame</body></html>
)";

constexpr std::string_view kFrameScript = R"(
(async () => {
  const call = (doc) => !doc.dispatchEvent(new CustomEvent('pelmox:invoke',
      {cancelable: true, detail: {id: 1, cmd: 'tick', args: '{}'}}));
  const report = {origin: String(self.origin), own: call(document)};
  try { report.parent = call(parent.document); } catch (e) { report.parent = 'denied'; }
  report.handler = typeof window.webkit?.messageHandlers?.pelmox;
  try {
    const r = await fetch('pelmox://localhost/__pelmox/invoke/tick', {method: 'POST',
        headers: {'X-Pelmox-Invoke': '1', 'Content-Type': 'application/octet-stream'}, body: new Uint8Array([1])});
    report.post = r.status;
  } catch (e) { report.post = 'failed'; }
  parent.postMessage({frame: location.hash || location.protocol, report}, '*');
})();
)";

struct StoredFile {
  std::string path;
  std::string stored;
  std::size_t plain;
};

std::string compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Calls of "block" wait here until "release".
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int at_rendezvous = 0;
  int rendezvous_round = 0;
};

Gate gate;
bool message_floor = false;  // --message-floor: a bare script-message handler "floor" with reply
std::atomic<int> ticks{0};
Bytes kept;

bool handle(AppHandle& app, Invocation& call) {
  const std::string& name = call.command;
  if (name == "ping") {
    call.responder.resolve_json("null");
  } else if (name == "echo") {
    if (auto* bytes = std::get_if<Bytes>(&call.payload)) {
      call.responder.resolve_bytes(*bytes);
    } else {
      call.responder.resolve_json(std::get<OrderedJson>(call.payload).dump());
    }
  } else if (name == "refuse") {
    // Fails with the page's own text, which may hold any character.
    call.responder.reject(std::get<OrderedJson>(call.payload).value("text", std::string()));
  } else if (name == "length") {
    // The size of a raw-byte payload, without sending it back.
    const auto* bytes = std::get_if<Bytes>(&call.payload);
    call.responder.resolve_json(Json(bytes ? bytes->size() : 0).dump());
  } else if (name == "call_from_foreign_view") {
    // A view on the same web context that is none of the application's windows loads our own
    // page and calls "tick"; answers what that call got back: [status, policy header].
    WebKitWebContext* context = webkit_web_view_get_context(WindowInternals::web_view(*app.window(call.window)));
    WebKitWebView* foreign = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));
    auto on_loaded = +[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
      if (event != WEBKIT_LOAD_FINISHED) return;
      g_signal_handlers_disconnect_by_data(view, data);
      webkit_web_view_call_async_javascript_function(
          view, kForeignCall.data(), -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
              responder->reject(error ? error->message : "script failed");
              if (error) g_error_free(error);
              return;
            }
            char* text = jsc_value_to_json(value, 0);
            responder->resolve_json(text ? text : "null");
            g_free(text);
            g_object_unref(value);
          },
          data);
    };
    g_signal_connect(foreign, "load-changed", G_CALLBACK(on_loaded), new Responder(call.responder));
    webkit_web_view_load_uri(foreign, "pelmox://localhost/index.html");  // the view lives to the end
  } else if (name == "forget") {
    // Recognised, but every copy of the responder is dropped unanswered.
    std::thread([responder = call.responder] {}).detach();
  } else if (name == "keep") {
    // Keeps a raw-byte payload for "kept", which answers it as raw bytes to a JSON call.
    if (auto* bytes = std::get_if<Bytes>(&call.payload)) kept = std::move(*bytes);
    call.responder.resolve_json(Json(kept.size()).dump());
  } else if (name == "kept") {
    call.responder.resolve_bytes(kept);
  } else if (name == "tick") {
    ++ticks;
    call.responder.resolve_json("null");
  } else if (name == "ticks") {
    call.responder.resolve_json(Json(ticks.load()).dump());
  } else if (name == "whoami") {
    call.responder.resolve_json(Json(call.window).dump());
  } else if (name == "block") {
    std::thread([responder = call.responder] {
      std::unique_lock lock(gate.mutex);
      bool opened = gate.changed.wait_for(lock, std::chrono::seconds(20), [] { return gate.open; });
      opened ? responder.resolve_json("\"released\"") : responder.reject("never released");
    }).detach();
  } else if (name == "release") {
    {
      std::lock_guard lock(gate.mutex);
      gate.open = true;
    }
    gate.changed.notify_all();
    call.responder.resolve_json("null");
  } else if (name == "rendezvous") {
    // Answers only once two calls are inside at the same time.
    std::thread([responder = call.responder] {
      std::unique_lock lock(gate.mutex);
      int round = gate.rendezvous_round;
      if (++gate.at_rendezvous == 2) {
        gate.at_rendezvous = 0;
        ++gate.rendezvous_round;
        gate.changed.notify_all();
      }
      bool met = gate.changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate.rendezvous_round != round; });
      met ? responder.resolve_json("\"met\"") : responder.reject("alone");
    }).detach();
  } else if (name == "emit") {
    const OrderedJson& args = std::get<OrderedJson>(call.payload);
    app.emit(args.at("event").get<std::string>(), args.at("payload"));
    call.responder.resolve_json("null");
  } else if (name == "open_window") {
    const OrderedJson& args = std::get<OrderedJson>(call.payload);
    WindowOptions options;
    options.label = args.at("label").get<std::string>();
    options.url = "index.html#" + options.label;
    options.width = 400;
    options.height = 200;
    call.responder.resolve_json(Json(app.create_window(options) != nullptr).dump());
  } else if (name == "window_facts") {
    // The calling window's monitor and X11 id, after setting its theme variant.
    Window* window = app.window(call.window);
    window->set_dark_theme(std::get<OrderedJson>(call.payload).value("dark", false));
    Json facts{{"xid", window->native_handle()}};
    if (auto monitor = window->monitor()) {
      facts["monitor"] = {monitor->x, monitor->y, monitor->width, monitor->height, monitor->scale};
    }
    call.responder.resolve_json(facts.dump());
  } else if (name == "destroy_window") {
    const OrderedJson& args = std::get<OrderedJson>(call.payload);
    Window* window = app.window(args.at("label").get<std::string>());
    if (window) window->destroy();
    call.responder.resolve_json(Json(window != nullptr).dump());
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool no_policy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-policy") == 0) no_policy = true;
    if (std::strcmp(argv[i], "--message-floor") == 0) message_floor = true;
  }

  // Sorted by path: the table is searched by halves.
  static std::vector<StoredFile> stored = {
      {"/assets/frame.js", compress(kFrameScript), kFrameScript.size()},
      {"/assets/host.js", compress(kScript), kScript.size()},
      {"/frame.html", compress(kFrame), kFrame.size()},
      {"/index.html", compress(kIndex), kIndex.size()},
  };
  static std::vector<EmbeddedFile> files;
  for (const auto& file : stored) {
    files.push_back(
        {file.path, reinterpret_cast<const std::uint8_t*>(file.stored.data()), file.stored.size(), file.plain});
  }
  static const EmbeddedAssets assets{files, {}};

  AppContext context;
  context.assets = &assets;
  context.config.product_name = "Host";
  context.config.version = "9.8.7";
  context.config.identifier = "local.pelmox.framework-host";
  context.config.content_security_policy =
      no_policy ? "" : "default-src 'self'; script-src 'self'; connect-src 'self'; object-src 'none'";
  WindowOptions main;
  main.label = "main";
  main.title = "host";
  main.width = 500;
  main.height = 300;
  context.config.windows.push_back(main);
  const std::set<std::string> both{"main", "second"};
  context.config.permissions = {
      {"plugin:app|version", both}, {"plugin:event|listen", both}, {"plugin:event|unlisten", both}};

  AppDescription description;
  description.command_handler = handle;
  description.window_event_handler = [](AppHandle& app, const std::string& label, WindowEvent event) {
    if (event == WindowEvent::Destroyed) std::cout << "destroyed " << label << std::endl;
    if (event == WindowEvent::Destroyed && label == "main") {
      if (Window* second = app.window("second")) second->destroy();
    }
  };
  description.setup = [](AppHandle& app) -> Result<void> {
    if (const char* text = std::getenv("FRAMEWORK_HOST_FAIL_SETUP")) return fail(ErrorKind::internal, text);
    if (message_floor) {
      // The benchmark's floor: the cheapest page-to-native round trip WebKit offers.
      WebKitUserContentManager* manager =
          webkit_web_view_get_user_content_manager(WindowInternals::web_view(*app.window("main")));
      g_signal_connect(manager, "script-message-with-reply-received::floor",
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer) -> gboolean {
                         webkit_script_message_reply_return_value(reply, value);
                         return TRUE;
                       }),
                       nullptr);
      webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);
    }
    return {};
  };
  try {
    Application app = Application::build(std::move(description), std::move(context), argc, argv);
    int status = app.run();
    std::fflush(nullptr);
    std::_Exit(status);
  } catch (const std::exception& error) {
    std::cerr << "Host failed to start: " << error.what() << std::endl;
    return 101;
  }
}
