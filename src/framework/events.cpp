// Native events to pages, and the built-in commands (version, listen, unlisten) with the
// permission check.
#include "framework/app_core.hpp"
#include "framework/command_arguments.hpp"
#include "framework/json_text.hpp"
#include "framework/utf8.hpp"

#include <optional>

namespace pelmox::framework {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Event names: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name) {
  // An empty name is rejected before the loop, which would otherwise accept it.
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::uint64_t add_listener(AppCore& core, WebKitWebView* view, std::string event) {
  // One counter serves every view, so listeners of different views never share an id.
  std::uint64_t id = core.next_listener_id++;
  // operator[] creates the view's table on its first listen.
  core.listeners[view][id] = std::move(event);
  return id;
}

void remove_listener(AppCore& core, WebKitWebView* view, std::uint64_t id) {
  auto it = core.listeners.find(view);
  if (it == core.listeners.end()) return;
  it->second.erase(id);
  // A view left with no listeners is erased, so emit_on_main no longer visits it.
  if (it->second.empty()) core.listeners.erase(it);
}

// Forgets all of the view's listeners at once; a view with none is a no-op.
void drop_listeners(AppCore& core, WebKitWebView* view) { core.listeners.erase(view); }

void AppCore::emit_on_main(const std::string& event, const std::string& payload_json) {
  std::optional<std::string> payload;  // the page's form: made once, and only when someone listens
  for (const auto& [view, ids] : listeners) {
    for (const auto& [id, name] : ids) {
      if (name != event) continue;
      // The page form is made at most once per emit, on the first match; with no match
      // json_for_page is never called.
      if (!payload) payload = json_for_page(payload_json);
      // The message travels as a function argument: no script text is built from data.
      GVariantBuilder message;
      g_variant_builder_init(&message, G_VARIANT_TYPE_VARDICT);
      // The id goes as a double, the page's number type, so the page can match it with the number
      // listen returned.
      g_variant_builder_add(&message, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
      g_variant_builder_add(&message, "{sv}", "event", g_variant_new_string(event.c_str()));
      g_variant_builder_add(&message, "{sv}", "payload", g_variant_new_string(payload->c_str()));
      GVariantBuilder arguments;
      g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&arguments, "{sv}", "message", g_variant_builder_end(&message));
      // The script checks for the receiver first, so a page without it does not throw; -1 marks
      // the function text as NUL-terminated.
      webkit_web_view_call_async_javascript_function(
          view, "if (typeof window.__PELMOX_RECEIVE__ === 'function') window.__PELMOX_RECEIVE__(message);", -1,
          g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer) {
            // The outcome is ignored; finishing the call only releases its result and error.
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
          },
          nullptr);
    }
  }
}

bool handle_builtin(AppCore& core, WebKitWebView* view, Invocation& call) {
  // false leaves a command without the "plugin:" prefix to the caller, as not a built-in.
  if (!std::string_view(call.command).starts_with(kPluginPrefix)) return false;
  const auto& permissions = core.context.config.permissions;
  auto granted = permissions.find(call.command);
  // Permission comes before dispatch, so a built-in name missing from the table is answered "not
  // allowed", not "not found"; the window label comes from the view, not the page.
  if (granted == permissions.end() || !granted->second.contains(call.window)) {
    call.responder.reject("Command " + echoed_input(call.command) + " not allowed by ACL");
    return true;
  }
  if (call.command == "plugin:app|version") {
    call.responder.resolve_json(Json(core.context.config.version).dump());
  } else if (call.command == "plugin:event|listen") {
    auto event = read_argument<std::string>(call, "listen", "event");
    // The comma expression sends the rejection and still returns true, since the command was
    // recognised.
    if (!event) return call.responder.reject(event.error()), true;
    // For example "app:ready" passes, while "app ready" is rejected for its space.
    if (!valid_event_name(event.value())) {
      call.responder.reject(invalid_args("event", "listen",
                                         "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")
                                .text);
      return true;
    }
    call.responder.resolve_json(Json(add_listener(core, view, std::move(event).value())).dump());
  } else if (call.command == "plugin:event|unlisten") {
    // "event" must be present and a string even though only eventId chooses what is removed.
    auto event = read_argument<std::string>(call, "unlisten", "event");
    if (!event) return call.responder.reject(event.error()), true;
    auto id = read_argument<std::uint64_t>(call, "unlisten", "eventId");
    if (!id) return call.responder.reject(id.error()), true;
    // An unknown id, or a view with no listeners, is passed over quietly and still answered with
    // null.
    remove_listener(core, view, id.value());
    call.responder.resolve_json("null");
  } else {
    // Reached by a "plugin:" name that the permission table allows but that no branch above
    // handles.
    call.responder.reject("Command " + call.command + " not found");
  }
  return true;
}

}  // namespace pelmox::framework
