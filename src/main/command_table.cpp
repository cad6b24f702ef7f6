#include "main/command_table.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace pelmox::main {
namespace {

using framework::AppHandle;
using framework::Bytes;
using framework::Invocation;
using framework::Json;
using framework::Responder;
using framework::Result;
using updater::UpdaterState;
using Studio = backend_manager::Studio;
using OrderedJson = nlohmann::ordered_json;

// --- What a body takes, in declaration order ---------------------------------------------------

struct App {};            // the application handle
struct CallingWindow {};  // the label of the window that called
template <class T>
struct State {  // a managed state; the key names it in the error text
  std::string_view key;
};
template <class T>
struct Arg {  // a page argument that must be present
  std::string_view key;
};
template <class T>
struct OptionalArg {  // a page argument that reads as no value when missing or null
  std::string_view key;
};

template <class Spec>
struct HeldOf;
template <>
struct HeldOf<App> {
  using type = AppHandle;
};
template <>
struct HeldOf<CallingWindow> {
  using type = std::string;
};
template <class T>
struct HeldOf<State<T>> {
  using type = std::shared_ptr<T>;
};
template <class T>
struct HeldOf<Arg<T>> {
  using type = T;
};
template <class T>
struct HeldOf<OptionalArg<T>> {
  using type = std::optional<T>;
};

template <class... Specs>
using Held = std::tuple<std::optional<typename HeldOf<Specs>::type>...>;

// --- Reading ---------------------------------------------------------------------------------

struct Reading {
  AppHandle& app;
  const Invocation& call;
  std::string error;  // the first argument's failure

  bool fail_argument(std::string_view key, std::string_view cause) {
    error = fill_text(kInvalidArgsText, {key, call.command, cause});
    return false;
  }
};

bool read(Reading& r, App, std::optional<AppHandle>& out) {
  out = r.app;
  return true;
}

bool read(Reading& r, CallingWindow, std::optional<std::string>& out) {
  out = r.call.window;
  return true;
}

template <class T>
bool read(Reading& r, State<T> spec, std::optional<std::shared_ptr<T>>& out) {
  auto state = r.app.template state<T>();
  if (!state) {
    r.error = fill_text(kStateNotManagedText, {spec.key, r.call.command});
    return false;
  }
  out = std::move(state);
  return true;
}

// The argument object's member `key`: null when it is missing (a payload that is not an object
// has no members). False when the call carries raw bytes.
bool find_member(Reading& r, std::string_view key, const Json*& member) {
  const Json* arguments = std::get_if<Json>(&r.call.payload);
  if (!arguments) {
    return r.fail_argument(key, fill_text(kBytesPayloadText, {r.call.command, key}));
  }
  member = nullptr;
  if (arguments->is_object()) {
    auto it = arguments->find(key);
    if (it != arguments->end()) member = &*it;
  }
  return true;
}

template <class T>
bool convert(Reading& r, std::string_view key, const Json& value, std::optional<T>& out) {
  try {
    out = value.get<T>();
    return true;
  } catch (const std::exception& mismatch) {
    return r.fail_argument(key, mismatch.what());
  }
}

template <class T>
bool read(Reading& r, Arg<T> spec, std::optional<T>& out) {
  const Json* member = nullptr;
  if (!find_member(r, spec.key, member)) return false;
  if (!member) {
    return r.fail_argument(spec.key, fill_text(kMissingKeyText, {r.call.command, spec.key}));
  }
  return convert(r, spec.key, *member, out);
}

template <class T>
bool read(Reading& r, OptionalArg<T> spec, std::optional<std::optional<T>>& out) {
  const Json* member = nullptr;
  if (!find_member(r, spec.key, member)) return false;
  if (!member || member->is_null()) {
    out.emplace(std::nullopt);
    return true;
  }
  std::optional<T> value;
  if (!convert(r, spec.key, *member, value)) return false;
  out.emplace(std::move(value));
  return true;
}

// Reads every argument in order; the first that cannot be had stops the reading.
template <class... Specs>
bool read_all(Reading& r, Held<Specs...>& held, const Specs&... specs) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (read(r, specs, std::get<I>(held)) && ...);
  }(std::index_sequence_for<Specs...>{});
}

// --- Calling ---------------------------------------------------------------------------------

AppHandle& pass(AppHandle& app) { return app; }
template <class T>
T& pass(std::shared_ptr<T>& state) {
  return *state;
}
template <class T>
T&& pass(T& value) {
  return std::move(value);
}

template <class Body, class Tuple>
auto call_body(Body body, Tuple& held) {
  return std::apply([&](auto&... value) { return body(pass(*value)...); }, held);
}

// --- Answering -------------------------------------------------------------------------------

template <class J>
std::string compact(const J& value) {
  // Never throws: text that is not UTF-8 is replaced rather than lost with the whole answer.
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

std::string answer_text(OrderedJson value) { return compact(value); }
std::string answer_text(bool value) { return value ? "true" : "false"; }
std::string answer_text(std::string value) { return compact(Json(std::move(value))); }

void answer(const Responder& responder, Result<void> result) {
  if (result) {
    responder.resolve_json("null");
  } else {
    responder.reject(result.error());
  }
}

void answer(const Responder& responder, Result<Bytes> result) {
  if (result) {
    responder.resolve_bytes(std::move(result).value());
  } else {
    responder.reject(result.error());
  }
}

template <class T>
void answer(const Responder& responder, Result<T> result) {
  if (result) {
    responder.resolve_json(answer_text(std::move(result).value()));
  } else {
    responder.reject(result.error());
  }
}

void answer_fault(const Responder& responder, std::exception_ptr fault) {
  std::string text(kBodyFaultText);
  try {
    std::rethrow_exception(std::move(fault));
  } catch (const std::exception& error) {
    text += error.what();
  } catch (...) {
    text += "unknown";
  }
  responder.reject(std::move(text));
}

// --- Running ---------------------------------------------------------------------------------

// Main thread: read, run, answer, all before returning.
template <class Body, class... Specs>
void run_now(Body body, AppHandle& app, Invocation& call, Specs... specs) {
  Reading reading{app, call, {}};
  Held<Specs...> held;
  if (!read_all(reading, held, specs...)) {
    call.responder.reject(std::move(reading.error));
    return;
  }
  try {
    answer(call.responder, call_body(body, held));
  } catch (...) {
    answer_fault(call.responder, std::current_exception());
  }
}

// A task of its own: reading, the body's waits and the answer all happen on the workers.
template <class Body, class... Specs>
runtime::Task<void> run_task(Body body, AppHandle app, Invocation call, Specs... specs) {
  const Responder responder = call.responder;
  try {
    Reading reading{app, call, {}};
    Held<Specs...> held;
    if (!read_all(reading, held, specs...)) {
      responder.reject(std::move(reading.error));
      co_return;
    }
    auto task = call_body(body, held);
    auto result = co_await std::move(task);
    answer(responder, std::move(result));
  } catch (...) {
    answer_fault(responder, std::current_exception());
  }
}

template <class Body, class... Specs>
void run_later(Body body, AppHandle& app, Invocation& call, Specs... specs) {
  runtime::spawn(run_task(body, app, std::move(call), specs...));
}

// --- The table -------------------------------------------------------------------------------

using Runner = void (*)(const CommandBodies& bodies, AppHandle& app, Invocation& call);

struct Entry {
  std::string_view name;
  Runner run;
};

constexpr State<Studio> kStudio{"studio"};
constexpr State<UpdaterState> kUpdater{"updater"};
constexpr State<HotkeyState> kHotkeys{"state"};

// In order of name length, the order in which names are compared.
constexpr Entry kCommands[] = {
    {"stop_backend", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.stop_backend, app, call, kStudio);
     }},
    {"api_get_logs", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_logs, app, call, kStudio);
     }},
    {"save_hotkeys", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_now(b.save_hotkeys, app, call, App{}, kHotkeys, Arg<std::string>{"scanKey"},
               Arg<std::string>{"clearKey"});
     }},
    {"start_backend", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.start_backend, app, call, kStudio);
     }},
    {"api_get_state", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_state, app, call, kStudio);
     }},
    {"hotkey_status", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_now(b.hotkey_status, app, call, App{}, kHotkeys);
     }},
    {"pause_hotkeys", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_now(b.pause_hotkeys, app, call, App{}, kHotkeys, Arg<bool>{"paused"});
     }},
    {"backend_status", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.backend_status, app, call, kStudio);
     }},
    {"set_hq_overlay", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.set_hq_overlay, app, call, App{}, Arg<bool>{"visible"});
     }},
    {"restart_backend", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.restart_backend, app, call, kStudio);
     }},
    {"api_get_cameras", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_cameras, app, call, kStudio);
     }},
    {"api_post_action", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_post_action, app, call, kStudio, Arg<std::string>{"path"},
                 OptionalArg<Json>{"body"});
     }},
    {"api_delete_item", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_delete_item, app, call, kStudio, Arg<std::string>{"itemId"});
     }},
    {"open_environment", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_now(b.open_environment, app, call, kStudio);
     }},
    {"set_window_theme", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_now(b.set_window_theme, app, call, App{}, CallingWindow{}, Arg<std::string>{"theme"});
     }},
    {"save_pad_hotkeys", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_now(b.save_pad_hotkeys, app, call, App{}, kHotkeys, Arg<Json>{"pads"});
     }},
    {"setup_environment", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.setup_environment, app, call, App{}, kStudio, Arg<bool>{"installPython"});
     }},
    {"check_for_updates", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.check_for_updates, app, call, kUpdater);
     }},
    {"get_local_settings", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.get_local_settings, app, call, kStudio);
     }},
    {"save_camera_source", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.save_camera_source, app, call, kStudio, OptionalArg<std::string>{"source"},
                 Arg<bool>{"mirrored"}, OptionalArg<bool>{"virtualCamera"});
     }},
    {"open_item_3d_preview", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.open_item_3d_preview, app, call, kStudio, Arg<std::string>{"itemId"});
     }},
    {"api_get_warudo_plugin", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_warudo_plugin, app, call, kStudio);
     }},
    {"api_get_image_data_url", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_image_data_url, app, call, kStudio, Arg<std::string>{"path"});
     }},
    {"api_get_item_model_glb", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_item_model_glb, app, call, kStudio, Arg<std::string>{"itemId"});
     }},
    {"api_get_privacy_preview", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_get_privacy_preview, app, call, kStudio);
     }},
    {"api_install_warudo_plugin", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_install_warudo_plugin, app, call, kStudio);
     }},
    {"api_install_virtual_camera", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_install_virtual_camera, app, call, kStudio);
     }},
    {"download_and_install_update", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.download_and_install_update, app, call, App{}, kUpdater, kStudio,
                 Arg<std::string>{"tag"});
     }},
    {"api_uninstall_virtual_camera", [](const CommandBodies& b, AppHandle& app, Invocation& call) {
       run_later(b.api_uninstall_virtual_camera, app, call, kStudio);
     }},
};

const Entry* find_command(std::string_view name) {
  for (const Entry& entry : kCommands) {
    if (entry.name.size() == name.size() && std::memcmp(entry.name.data(), name.data(), name.size()) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && value != values.end()) {
      text += *value++;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

bool dispatch_command_with(const CommandBodies& bodies, AppHandle& app, Invocation& call) {
  const Entry* entry = find_command(call.command);
  if (!entry) return false;
  entry->run(bodies, app, call);
  return true;
}

bool dispatch_command(AppHandle& app, Invocation& call) {
  static const CommandBodies real_bodies;
  return dispatch_command_with(real_bodies, app, call);
}

}  // namespace pelmox::main
