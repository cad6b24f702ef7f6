/*
 * Serves end-to-end test requests over a Unix socket. start binds a listener at the configured
 * path and hands it to a detached thread running serve, which takes one client at a time and reads
 * newline-terminated JSON requests from it. Each parsed request is posted to the main thread,
 * where perform either answers at once (windows, close, errors) or runs a script in the window's
 * web view and sets the shared EvalRequest's promise from the completion callback. The serving
 * thread waits on that promise's future, so requests are answered one at a time and in order, each
 * as one line of JSON.
 */
#include "framework/test_driver.hpp"

#include "framework/app_core.hpp"
#include "framework/window_internals.hpp"
#include "platform/files.hpp"

#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <iostream>

namespace pelmox::framework {

namespace {

// The two answer shapes: a failure carries only the error text, and a success wraps any value,
// null included, under "value".
Json fail(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }
Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }

// The "invoke" op: a command through the page's own invoke, which the page offers as
// window.__PELMOX_INVOKE__(cmd, argsText). The answer is already the op's answer object.
constexpr const char* kInvokeScript = R"(
  const invoke = window.__PELMOX_INVOKE__;
  if (typeof invoke !== 'function') throw new Error('the page offers no invoke');
  try {
    return {ok: true, value: await invoke(cmd, argsText)};
  } catch (error) {
    return {ok: false, error: typeof error === 'string' ? error : String(error?.message ?? error)};
  }
)";

// Shared by the serving thread, which waits on the promise's future, and the main thread, which
// sets the promise once, possibly later from the script's completion callback.
struct EvalRequest {
  std::promise<Json> answer;
  bool whole_answer = false;  // the script's value is the answer object itself
};

// Runs on the main thread; the answer may come later (an awaited script).
void perform(AppCore& core, const Json& request, std::shared_ptr<EvalRequest> pending) {
  // A request without "op" is an eval, and one without "window" targets "main"; only "windows" is
  // answered without looking a window up.
  std::string op = request.value("op", "eval");
  if (op == "windows") {
    Json list = Json::array();
    for (const auto& [label, window] : core.windows) {
      list.push_back(
          {{"label", label}, {"visible", window->is_visible()}, {"loaded", WindowInternals::page_loaded(*window)}});
    }
    pending->answer.set_value(ok(std::move(list)));
    return;
  }
  Window* window = core.find_window(request.value("window", "main"));
  if (!window) return pending->answer.set_value(fail("no such window"));
  if (op == "close") {
    window->close();
    return pending->answer.set_value(ok(nullptr));
  }
  if (op != "eval" && op != "invoke") return pending->answer.set_value(fail("unknown op"));
  // The web view exists only after create_view, and loaded stays false until the page's load
  // finishes, so a script never runs against a missing or half-loaded page.
  if (!WindowInternals::web_view(*window) || !WindowInternals::page_loaded(*window))
    return pending->answer.set_value(fail("page not loaded"));
  std::string script = request.value("script", "");
  GVariant* arguments = nullptr;
  // For invoke, the request's script is replaced by kInvokeScript, and cmd and argsText become
  // that function body's named parameters through the vardict; for example, "args":{"n":1} arrives
  // as the text {"n":1}, and a missing "args" arrives as "{}".
  if (op == "invoke") {
    // The arguments travel as their JSON text so the page reads them digit for digit.
    auto command = request.find("cmd");
    if (command == request.end() || !command->is_string()) return pending->answer.set_value(fail("invoke needs a cmd"));
    auto args = request.find("args");
    // The replace handler turns invalid UTF-8 inside strings into U+FFFD instead of throwing.
    std::string args_text = args == request.end() ? "{}" : args->dump(-1, ' ', false, Json::error_handler_t::replace);
    script = kInvokeScript;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "cmd", g_variant_new_string(command->get<std::string>().c_str()));
    g_variant_builder_add(&builder, "{sv}", "argsText", g_variant_new_string(args_text.c_str()));
    arguments = g_variant_builder_end(&builder);
    pending->whole_answer = true;
  }
  // The shared_ptr travels through the C callback's user data as a heap copy; the callback adopts
  // it into a unique_ptr, so it is freed exactly once, when the callback runs.
  auto* holder = new std::shared_ptr<EvalRequest>(std::move(pending));
  // A null world name runs the body in the page's own world; "pelmox-test-driver" is the source
  // URI given for the script.
  webkit_web_view_call_async_javascript_function(
      WindowInternals::web_view(*window), script.c_str(), -1, arguments, nullptr, "pelmox-test-driver", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<EvalRequest>> request(static_cast<std::shared_ptr<EvalRequest>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*request)->answer.set_value(fail(error ? error->message : "script failed"));
          if (error) g_error_free(error);
          return;
        }
        Json out = nullptr;
        // An undefined result, a value with no JSON form, and text that does not parse all become
        // null.
        if (!jsc_value_is_undefined(value)) {
          char* text = jsc_value_to_json(value, 0);
          if (text) {
            out = Json::parse(text, nullptr, false);
            g_free(text);
            if (out.is_discarded()) out = nullptr;
          }
        }
        g_object_unref(value);
        // An eval result is wrapped with ok; an invoke result must already be the {ok, ...} object
        // kInvokeScript returns, so anything that is not an object becomes a failure.
        if (!(*request)->whole_answer) {
          (*request)->answer.set_value(ok(std::move(out)));
        } else {
          (*request)->answer.set_value(out.is_object() ? std::move(out) : fail("the page's invoke gave no answer"));
        }
      },
      holder);
}

// Returns, ending the thread, only when accept fails with something other than an interrupted
// call.
void serve(AppCore* core, int listener) {
  for (;;) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The buffer keeps a partial line across reads, so a request split over two reads is handled
    // once its newline arrives; bytes left without a newline when the client closes are dropped.
    std::string buffer;
    char chunk[65536];
    for (;;) {
      ssize_t got = ::read(client, chunk, sizeof chunk);
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      std::size_t newline;
      while ((newline = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        Json request = Json::parse(line, nullptr, false);
        Json answer;
        if (request.is_discarded() || !request.is_object()) {
          answer = fail("bad request");
        } else {
          auto pending = std::make_shared<EvalRequest>();
          auto future = pending->answer.get_future();
          AppHandle(core->shared_from_this()).run_on_main([core, request, pending] {
            perform(*core, request, pending);
          });
          // Blocks this thread until the main thread sets the answer, which for an awaited script
          // is when the script settles.
          answer = future.get();
        }
        // The answer line is written even if the client has gone; the next read then returns zero
        // or less and the client is closed.
        std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        // A client that went away ends the read above.
        (void)platform::write_all(client, text);
      }
    }
    ::close(client);
  }
}

}  // namespace

TestDriver::TestDriver(AppCore& core, std::string socket_path) : core_(core), path_(std::move(socket_path)) {}

TestDriver::~TestDriver() {
  if (listener_ >= 0) ::close(listener_);
}

void TestDriver::start() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so the copy below can include its terminating NUL.
  if (path_.size() >= sizeof address.sun_path) {
    std::cerr << "test driver: socket path too long" << std::endl;
    return;
  }
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(path_.c_str());
  // A 077 umask while binding creates the socket file with mode 0600, so only the same user can
  // connect; the old mask is restored right after.
  mode_t old = ::umask(077);
  int bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(old);
  // A failed socket call also shows here, because binding a negative descriptor fails.
  if (listener_ < 0 || bound != 0 || ::listen(listener_, 4) != 0) {
    std::cerr << "test driver: cannot listen on " << path_ << ": " << std::strerror(errno) << std::endl;
    return;
  }
  std::thread(serve, &core_, listener_).detach();
}

}  // namespace pelmox::framework
