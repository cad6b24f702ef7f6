// The pelmox: scheme: embedded pages with their policy, and the command channel
// (POST /__pelmox/invoke/<name> with X-Pelmox-Invoke: 1).
#include "framework/app_core.hpp"
#include "framework/json_text.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace pelmox::framework {

namespace {

constexpr std::string_view kInvokePrefix = "/__pelmox/invoke/";
constexpr std::string_view kNotFoundText = "Not Found";
constexpr std::string_view kForbiddenText = "Forbidden";

// The largest call body read. No command of the Studio takes raw bytes, and its largest JSON
// argument (the gesture settings object) is a few KiB; the framework's raw-byte road is proved
// with 3 MiB. 64 MiB leaves room for twenty times that and bounds what one call can make the
// program hold. Read in pieces, never past the limit.
constexpr std::size_t kMaxCallBody = std::size_t{64} * 1024 * 1024;
// Pieces grow with the body: small calls stay cheap, large ones take few rounds.
constexpr std::size_t kSmallestPiece = std::size_t{16} * 1024;
constexpr std::size_t kLargestPiece = std::size_t{1024} * 1024;

struct SoupHeadersFree {
  void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};

// Every response of the scheme carries the policy: pages, missing files, refusals and command
// answers alike.
void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
             const std::string& policy) {
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, int status, std::string_view text, const std::string& policy) {
  GBytes* body = g_bytes_new(text.data(), text.size());
  respond(request, status, "text/plain; charset=utf-8", body, policy);
  g_bytes_unref(body);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]);
      int lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool same_origin_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && std::string_view(uri).starts_with(std::string(kOrigin) + "/");
}

// One command call while its body is read.
struct PendingCall {
  std::shared_ptr<AppCore> core;
  GRef<WebKitURISchemeRequest> request;
  WebKitWebView* view;
  std::string command;
  std::string window;
  bool binary;
  GRef<GInputStream> stream;
  Bytes body;
  std::size_t piece_start = 0;  // where the piece being read goes
};

std::string invalid_args_text(std::string_view command, std::string_view cause) {
  return "invalid args for command `" + std::string(command) + "`: " + std::string(cause);
}

void answer_on_main(const std::shared_ptr<AppCore>& core, GRef<WebKitURISchemeRequest> request, int status,
                    std::string content_type, Bytes body) {
  auto* shared_request = request.release();
  AppHandle(core).run_on_main(
      [core, shared_request, status, content_type = std::move(content_type), body = std::move(body)]() mutable {
        GRef<WebKitURISchemeRequest> owned(shared_request);
        auto* data = new Bytes(std::move(body));
        GBytes* bytes = g_bytes_new_with_free_func(
            data->data(), data->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, data);
        respond(owned.get(), status, content_type, bytes, core->policy);
        g_bytes_unref(bytes);
      });
}

// The page's request until the call is answered. A call whose every Responder copy is dropped
// unanswered is answered with an error here, so the page's promise never hangs.
class AnswerSlot {
 public:
  AnswerSlot(std::shared_ptr<AppCore> core, WebKitURISchemeRequest* request)
      : core_(std::move(core)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~AnswerSlot() {
    if (request_) {
      constexpr std::string_view kNoAnswer = "the command ended without an answer";
      answer_on_main(core_, std::move(request_), 400, "text/plain; charset=utf-8",
                     Bytes(kNoAnswer.begin(), kNoAnswer.end()));
    }
  }
  void answer(int status, std::string content_type, Bytes body) {
    GRef<WebKitURISchemeRequest> request;
    {
      std::lock_guard lock(mutex_);
      request = std::move(request_);
    }
    if (request) answer_on_main(core_, std::move(request), status, std::move(content_type), std::move(body));
  }

 private:
  std::shared_ptr<AppCore> core_;
  std::mutex mutex_;
  GRef<WebKitURISchemeRequest> request_;
};

void dispatch(PendingCall& pending) {
  AppCore& core = *pending.core;
  Invocation call;
  call.command = pending.command;
  call.window = pending.window;
  if (pending.binary) {
    call.payload = std::move(pending.body);
  } else if (pending.body.empty()) {
    call.payload = OrderedJson::object();
  } else {
    // Refused here, before anything copies or converts the arguments.
    std::string_view text(reinterpret_cast<const char*>(pending.body.data()), pending.body.size());
    Result<OrderedJson> args = parse_json_text<OrderedJson>(text);
    if (!args) {
      respond_text(pending.request.get(), 400, invalid_args_text(call.command, "the arguments are " + args.error()),
                   core.policy);
      return;
    }
    call.payload = std::move(args).value();
  }
  auto slot = std::make_shared<AnswerSlot>(pending.core, pending.request.get());
  call.responder = Responder([slot](int status, std::string content_type, Bytes bytes) {
    slot->answer(status, std::move(content_type), std::move(bytes));
  });

  if (handle_builtin(core, pending.view, call)) return;
  bool known = false;
  if (core.description.command_handler) {
    AppHandle app = core.handle();
    known = core.description.command_handler(app, call);
  }
  if (!known) call.responder.reject("Command " + call.command + " not found");
}

void read_body_piece(std::unique_ptr<PendingCall> pending);

// One piece of the body has arrived: read on, refuse a body past the limit, or dispatch.
void on_body_piece(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  const std::size_t before = pending->piece_start;
  if (error) {
    respond_text(pending->request.get(), 400, std::string("cannot read the call: ") + error->message,
                 pending->core->policy);
    g_error_free(error);
    return;
  }
  pending->body.resize(before + static_cast<std::size_t>(read));
  if (pending->body.size() > kMaxCallBody) {
    respond_text(pending->request.get(), 400, invalid_args_text(pending->command, "the call is larger than 64 MiB"),
                 pending->core->policy);
    return;
  }
  if (read == 0) {
    dispatch(*pending);
    return;
  }
  read_body_piece(std::move(pending));
}

// Reads at most one byte past the limit, so an oversized body is seen without reading it whole.
void read_body_piece(std::unique_ptr<PendingCall> pending) {
  const std::size_t before = pending->body.size();
  const std::size_t piece = std::clamp(before, kSmallestPiece, kLargestPiece);
  const std::size_t want = std::min(piece, kMaxCallBody + 1 - before);
  pending->body.resize(before + want);
  GInputStream* stream = pending->stream.get();
  std::uint8_t* into = pending->body.data() + before;
  pending->piece_start = before;
  g_input_stream_read_async(stream, into, want, G_PRIORITY_DEFAULT, nullptr, on_body_piece, pending.release());
}

}  // namespace

void AppCore::register_scheme() {
  webkit_web_context_register_uri_scheme(
      web_context, std::string(kScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        static_cast<AppCore*>(data)->handle_scheme_request(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
}

void AppCore::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path ? raw_path : "";
  // Only pelmox://localhost/… exists.
  if (!uri || !std::string_view(uri).starts_with(std::string(kOrigin) + "/")) {
    respond_text(request, 404, kNotFoundText, policy);
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (path.starts_with("/__pelmox/")) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    Window* window = find_window(view);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* marker = headers ? soup_message_headers_get_one(headers, "X-Pelmox-Invoke") : nullptr;
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    bool is_call = path.starts_with(kInvokePrefix) && path.size() > kInvokePrefix.size() && method &&
                   std::string_view(method) == "POST" && marker && std::string_view(marker) == "1";
    if (!is_call) {
      respond_text(request, 404, kNotFoundText, policy);
      return;
    }
    // Only our own pages in our own views may call; the label comes from the view.
    if (!window || !same_origin_page(view) || (origin && std::string_view(origin) != kOrigin)) {
      respond_text(request, 403, kForbiddenText, policy);
      return;
    }
    const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
    auto pending = std::unique_ptr<PendingCall>(
        new PendingCall{shared_from_this(),
                        GRef<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                        view,
                        percent_decode(path.substr(kInvokePrefix.size())),
                        window->label(),
                        type && std::string_view(type) == "application/octet-stream",
                        GRef<GInputStream>(webkit_uri_scheme_request_get_http_body(request)),
                        {}});
    if (!pending->stream) {
      dispatch(*pending);
      return;
    }
    read_body_piece(std::move(pending));
    return;
  }

  if (method && std::string_view(method) != "GET" && std::string_view(method) != "HEAD") {
    respond_text(request, 404, kNotFoundText, policy);
    return;
  }
  auto asset = find_asset(*context.assets, path == "/" ? std::string_view("/index.html") : path);
  if (!asset) {
    respond_text(request, 404, kNotFoundText, policy);
    return;
  }
  auto* data = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      data->data(), data->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, data);
  respond(request, 200, asset->mime_type, bytes, policy);
  g_bytes_unref(bytes);
}

}  // namespace pelmox::framework
