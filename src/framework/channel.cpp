// The pelmox: scheme (embedded pages with their policy, raw-byte calls and raw-byte answers)
// and the command channel: JSON calls as script messages with reply, posted only by the
// channel's own script in an isolated world of our own pages' top frames.
#include "framework/app_core.hpp"
#include "framework/command_name.hpp"
#include "framework/json_text.hpp"
#include "framework/piece_stream.hpp"
#include "framework/utf8.hpp"
#include "framework/window_internals.hpp"
#include "platform/random_id.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

namespace pelmox::framework {

namespace {

constexpr std::string_view kInvokePrefix = "/__pelmox/invoke/";
constexpr std::string_view kAnswerPrefix = "/__pelmox/answer/";
constexpr std::string_view kNotFoundText = "Not Found";
constexpr std::string_view kForbiddenText = "Forbidden";
constexpr std::string_view kNoAnswerText = "the command ended without an answer";
constexpr std::string_view kNoTokenText = "no random source for the answer";
constexpr std::string_view kBytesType = "application/octet-stream";

// The isolated script world of the channel, and its message handler, which exists only for
// scripts of that world.
constexpr const char* kChannelWorld = "pelmox-channel";
constexpr const char* kChannelHandler = "pelmox";

// The channel's own script, the only code that can post to the handler. It is injected at
// document start into the top frame of our own origin only, so sub-frames (sandboxed, data:,
// other origins) and pages elsewhere never have it. The page's script (its own world) asks it
// over the shared DOM: a cancelable "pelmox:invoke" event on `document` whose detail is
// {id, cmd, args: JSON text}; taking the call cancels the event, so the page knows at once
// whether the channel is there. The call travels as one string, the name and the arguments cut
// by the first NUL: WebKit carries one string across far cheaper than an array (an array of
// two short strings took 0.35 ms a round trip here, the same text as one string 0.25 ms). A
// name never holds a NUL (none is in any table), so one that does is answered as unknown here
// rather than cut in the wrong place. A name longer than the native side reads (256 bytes, and
// so any name of more than 256 UTF-16 units) crosses cut to 257 units, without its arguments:
// it is refused unknown all the same, and a huge one is not carried across to be refused.
// Failures come back as {error: text}, so a text crosses whole, NULs included. The answer comes back as a
// "pelmox:answer" event with {id, ok, value}: the JSON text, an ArrayBuffer (raw bytes, fetched once by token from the
// scheme) or the failure's text.
constexpr const char* kChannelScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.pelmox;
  const noAnswer = "the command ended without an answer";
  const answer = (id, ok, value) =>
    document.dispatchEvent(new CustomEvent("pelmox:answer", { detail: { id, ok, value } }));
  const take = async (id, value) => {
    if (typeof value === "string") return answer(id, true, value);
    if (value && typeof value.error === "string") return answer(id, false, value.error);
    if (Array.isArray(value) && typeof value[0] === "string") {
      const response = await fetch("/__pelmox/answer/" + value[0], { headers: { "X-Pelmox-Invoke": "1" } });
      if (response.status === 200) return answer(id, true, await response.arrayBuffer());
      return answer(id, false, await response.text());
    }
    answer(id, false, noAnswer);
  };
  document.addEventListener("pelmox:invoke", (event) => {
    const call = event.detail;
    if (!call || typeof call.id !== "number" || typeof call.cmd !== "string" || typeof call.args !== "string") return;
    event.preventDefault();
    const long = call.cmd.length > 256;
    const name = long ? call.cmd.slice(0, 257) : call.cmd;
    if (name.includes("\0")) {
      const echo = name.length > 64 ? name.slice(0, 64) + "\u2026" : name;
      return answer(call.id, false, "Command " + echo + " not found");
    }
    handler.postMessage(name + "\0" + (long ? "" : call.args)).then(
      (value) => take(call.id, value),
      (error) => answer(call.id, false, error && typeof error.message === "string" ? error.message : String(error)),
    ).catch((error) => answer(call.id, false, String(error)));
  });
})();)JS";

// The largest call body read. No command of the Studio takes raw bytes, and its largest JSON
// argument (the gesture settings object) is a few KiB; the framework's raw-byte road is proved
// with 3 MiB. 64 MiB leaves room for twenty times that and bounds what one call can make the
// program hold. Read in pieces, never past the limit.
constexpr std::size_t kMaxCallBody = std::size_t{64} * 1024 * 1024;
constexpr std::string_view kTooLargeText = "the call is larger than 64 MiB";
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
  GRef<GInputStream> stream(piece_stream_new(body));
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
      answer_on_main(core_, std::move(request_), 400, "text/plain; charset=utf-8",
                     Bytes(kNoAnswerText.begin(), kNoAnswerText.end()));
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

// What answering a script message needs, handed over whole to the main thread: the reply and
// the message's script context, in which the reply's value is made. Both are WebKit's objects
// of the main thread, so they are only touched, and let go, there.
struct ReplyTarget {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
};

// A JavaScript string of `text` with its length: a NUL inside stays in it.
GRef<JSCValue> page_string(JSCContext* context, std::string_view text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GRef<JSCValue> value(jsc_value_new_string_from_bytes(context, bytes));
  g_bytes_unref(bytes);
  return value;
}

// Refuses a script message with `text`: the channel's script rejects the page's call with it.
// Sent as the value {error: text}, since WebKit's own error reply takes a text only up to its
// first NUL.
void reply_failure(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view text) {
  GRef<JSCValue> failure(jsc_value_new_object(context, nullptr, nullptr));
  GRef<JSCValue> message = page_string(context, text);
  jsc_value_object_set_property(failure.get(), "error", message.get());
  webkit_script_message_reply_return_value(reply, failure.get());
}

// Answers a script message on the main thread: JSON as its text, a failure as the reply's
// error (the page rejects with the text), raw bytes kept for the page to fetch once by token.
void reply_on_main(AppCore& core, WebKitWebView* view, ReplyTarget target, int status, std::string_view content_type,
                   Bytes body) {
  GRef<JSCContext> context(target.context);
  std::unique_ptr<WebKitScriptMessageReply, decltype(&webkit_script_message_reply_unref)> reply(
      target.reply, webkit_script_message_reply_unref);
  if (status != 200) {
    reply_failure(reply.get(), context.get(),
                  std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    return;
  }
  GRef<JSCValue> value;
  if (content_type == kBytesType) {
    Result<std::string> token = platform::random_uuid_v4();
    if (!token) {
      reply_failure(reply.get(), context.get(), kNoTokenText);
      return;
    }
    // A view that is gone never fetches; its page's reply goes nowhere either.
    if (core.find_window(view)) core.byte_answers[token.value()] = ByteAnswer{view, std::move(body)};
    value.reset(jsc_value_new_array(context.get(), G_TYPE_STRING, token->c_str(), G_TYPE_NONE));
  } else {
    const std::string text = json_for_page(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    value = page_string(context.get(), text);
  }
  webkit_script_message_reply_return_value(reply.get(), value.get());
}

// A script message's reply until the call is answered; like AnswerSlot, a call dropped
// unanswered is answered with kNoAnswerText (WebKit itself would resolve it with undefined).
class ReplySlot {
 public:
  ReplySlot(std::shared_ptr<AppCore> core, WebKitWebView* view, WebKitScriptMessageReply* reply, JSCContext* context)
      : core_(std::move(core)),
        view_(view),
        target_{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))} {}
  ~ReplySlot() {
    if (target_.reply) deliver(take(), 400, "", Bytes(kNoAnswerText.begin(), kNoAnswerText.end()));
  }
  void answer(int status, std::string content_type, Bytes body) {
    ReplyTarget target;
    {
      std::lock_guard lock(mutex_);
      target = take();
    }
    if (target.reply) deliver(target, status, std::move(content_type), std::move(body));
  }

 private:
  ReplyTarget take() { return std::exchange(target_, ReplyTarget{}); }

  void deliver(ReplyTarget target, int status, std::string content_type, Bytes body) {
    if (std::this_thread::get_id() == core_->main_thread) {
      reply_on_main(*core_, view_, target, status, content_type, std::move(body));
      return;
    }
    AppHandle(core_).run_on_main([core = core_, view = view_, target, status, content_type = std::move(content_type),
                                  body = std::move(body)]() mutable {
      reply_on_main(*core, view, target, status, content_type, std::move(body));
    });
  }

  std::shared_ptr<AppCore> core_;
  WebKitWebView* view_;
  std::mutex mutex_;
  ReplyTarget target_;
};

// Hands a call whose arguments passed the gate to the built-ins or the application.
void run_call(AppCore& core, WebKitWebView* view, Invocation call) {
  if (handle_builtin(core, view, call)) return;
  bool known = false;
  if (core.description.command_handler) {
    AppHandle app = core.handle();
    known = core.description.command_handler(app, call);
  }
  if (!known) call.responder.reject(unknown_command_text(call.command));
}

// The gate every call's JSON arguments pass before anything copies or converts them: the size
// limit, then one whole value nested no deeper than the limit. Gives the refusal's text.
Result<OrderedJson> read_arguments(std::string_view command, std::string_view text) {
  if (text.size() > kMaxCallBody) return fail(ErrorKind::invalid_input, invalid_args_text(command, kTooLargeText));
  if (text.empty()) return OrderedJson::object();
  Result<OrderedJson> args = parse_json_text<OrderedJson>(text);
  if (!args) return fail(ErrorKind::malformed, invalid_args_text(command, "the arguments are " + args.error()));
  return args;
}

// A raw-byte call whose body has been read.
void dispatch(PendingCall& pending) {
  Invocation call;
  call.command = pending.command;
  call.window = pending.window;
  call.payload = std::move(pending.body);
  auto slot = std::make_shared<AnswerSlot>(pending.core, pending.request.get());
  call.responder = Responder([slot](int status, std::string content_type, Bytes bytes) {
    slot->answer(status, std::move(content_type), std::move(bytes));
  });
  run_call(*pending.core, pending.view, std::move(call));
}

// The channel's message "<command>\0<arguments as JSON text>" as its command and arguments, or
// nothing. Read with its length: a NUL inside the arguments stays in them (and the gate
// refuses it). A name longer than kMaxCommandNameBytes is taken only that far and one byte
// beyond, without its arguments, for the caller to refuse.
std::optional<std::pair<std::string, std::string>> message_call(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string_view text(data ? data : "", size);
  std::optional<std::pair<std::string, std::string>> call;
  if (const std::size_t cut = text.substr(0, kMaxCommandNameBytes + 1).find('\0'); cut != std::string_view::npos) {
    call.emplace(std::string(text.substr(0, cut)), std::string(text.substr(cut + 1)));
  } else if (text.size() > kMaxCommandNameBytes) {
    call.emplace(std::string(text.substr(0, kMaxCommandNameBytes + 1)), std::string());
  }
  g_bytes_unref(bytes);
  return call;
}

// A message of the channel's script: "<command>\0<arguments as JSON text>". Answered (or
// refused) through `reply`; the calling window is the one whose view's content manager got it.
gboolean on_call_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                         gpointer data) {
  AppCore& core = *static_cast<AppCore*>(data);
  Window* window = core.find_window(manager);
  WebKitWebView* view = window ? WindowInternals::web_view(*window) : nullptr;
  JSCContext* context = jsc_value_get_context(message);
  if (!view || !same_origin_page(view)) {
    reply_failure(reply, context, kForbiddenText);
    return TRUE;
  }
  std::optional<std::pair<std::string, std::string>> message_parts = message_call(message);
  if (!message_parts) {
    reply_failure(reply, context, kNotFoundText);
    return TRUE;
  }
  auto& [command, text] = *message_parts;
  if (command.size() > kMaxCommandNameBytes) {
    reply_failure(reply, context, unknown_command_text(command));
    return TRUE;
  }
  Result<OrderedJson> args = read_arguments(command, text);
  if (!args) {
    reply_failure(reply, context, args.error());
    return TRUE;
  }
  Invocation call;
  call.command = std::move(command);
  call.window = window->label();
  call.payload = std::move(args).value();
  auto slot = std::make_shared<ReplySlot>(core.shared_from_this(), view, reply, context);
  call.responder = Responder([slot](int status, std::string content_type, Bytes bytes) {
    slot->answer(status, std::move(content_type), std::move(bytes));
  });
  run_call(core, view, std::move(call));
  return TRUE;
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
    respond_text(pending->request.get(), 400, invalid_args_text(pending->command, kTooLargeText),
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

void AppCore::attach_channel(WebKitUserContentManager* manager) {
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kChannelHandler).c_str(),
                   G_CALLBACK(on_call_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannelHandler, kChannelWorld);
  const char* const allowed[] = {"pelmox://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kChannelScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kChannelWorld, allowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void AppCore::drop_byte_answers(WebKitWebView* view) {
  std::erase_if(byte_answers, [view](const auto& entry) { return entry.second.view == view; });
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
    const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
    const std::string_view verb = method ? method : "";
    const bool marked = marker && std::string_view(marker) == "1";
    // JSON calls travel as script messages; the scheme takes only calls with raw bytes and
    // the one fetch of a raw-byte answer.
    const bool is_call = path.starts_with(kInvokePrefix) && path.size() > kInvokePrefix.size() && verb == "POST" &&
                         marked && type && std::string_view(type) == kBytesType;
    const bool is_answer = path.starts_with(kAnswerPrefix) && verb == "GET" && marked;
    if (!is_call && !is_answer) {
      respond_text(request, 404, kNotFoundText, policy);
      return;
    }
    // Only our own pages in our own views may call; the label comes from the view.
    if (!window || !same_origin_page(view) || (origin && std::string_view(origin) != kOrigin)) {
      respond_text(request, 403, kForbiddenText, policy);
      return;
    }
    if (is_answer) {
      // Each raw-byte answer is fetched once, by the view it was made for.
      auto found = byte_answers.find(path.substr(kAnswerPrefix.size()));
      if (found == byte_answers.end() || found->second.view != view) {
        respond_text(request, 404, kNotFoundText, policy);
        return;
      }
      auto* data = new Bytes(std::move(found->second.bytes));
      byte_answers.erase(found);
      GBytes* bytes = g_bytes_new_with_free_func(
          data->data(), data->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, data);
      respond(request, 200, kBytesType, bytes, policy);
      g_bytes_unref(bytes);
      return;
    }
    Result<std::string> command = percent_decode(path.substr(kInvokePrefix.size()), kMaxCommandNameBytes);
    if (!command) {
      respond_text(request, 400, command.error(), policy);
      return;
    }
    if (command->size() > kMaxCommandNameBytes) {
      respond_text(request, 400, unknown_command_text(command.value()), policy);
      return;
    }
    auto pending = std::unique_ptr<PendingCall>(
        new PendingCall{shared_from_this(),
                        GRef<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                        view,
                        std::move(command).value(),
                        window->label(),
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
