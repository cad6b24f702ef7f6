// How the command table calls a body: it reads the call's arguments in the order the body
// takes them (the first that cannot be had answers), runs the body on the main thread or as a
// task on the run time, and turns the body's Result into the call's one answer:
//   Result<void>          -> null
//   Result<OrderedJson>   -> the value as compact JSON (member order kept)
//   Result<JsonText>      -> the checked text as it stands (a scanner document handed on)
//   Result<bool>          -> true / false
//   Result<std::string>   -> a JSON string
//   Result<Bytes>         -> raw bytes (an ArrayBuffer in the page)
//   a Failure             -> the call rejects with its text, shown to the user unchanged
//
// A row of the table is `now(name, body, specs...)` for a body that answers at once on the main
// thread, or `later(name, body, specs...)` for a body that returns a runtime::Task. Each spec
// says where one parameter of the body comes from, in the body's order: `App{}` (the
// application handle), `CallingWindow{}` (the label of the calling window, from the framework,
// never from the page), `State<T>{"field"}` (a managed state, by reference), `Arg<T>{"key"}`
// (a member of the page's argument object that must be present) or `OptionalArg<T>{"key"}` (one
// that reads as no value when missing or null).
#pragma once

#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/command_arguments.hpp"
#include "framework/json_text.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pelmox::main {

// Texts of the calling convention ({} is filled in order); those of the page's arguments are
// the framework's (framework/command_arguments.hpp).
inline constexpr std::string_view kStateNotManagedText =
    "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
    "this command";
// A body that throws instead of answering (a fault of ours, not of the call).
inline constexpr std::string_view kBodyFaultText = "Внутренняя ошибка команды: ";

// One row of a command table: the name, compared exactly, and what a call of it does.
struct CommandRow {
  std::string_view name;
  std::function<void(framework::AppHandle& app, framework::Invocation& call)> run;
};

// --- Where a body's parameters come from ---------------------------------------------------------

struct App {};            // the application handle
struct CallingWindow {};  // the label of the window that called
template <class T>
struct State {  // a managed state; the field names it in the error text
  std::string_view field;
};
template <class T>
struct Arg {  // a page argument that must be present
  std::string_view key;
};
template <class T>
struct OptionalArg {  // a page argument that reads as no value when missing or null
  std::string_view key;
};

namespace convention {

using framework::AppHandle;
using framework::Bytes;
using framework::Invocation;
using framework::OrderedJson;
using framework::Responder;
using framework::Result;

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

// --- Reading -------------------------------------------------------------------------------------

struct Reading {
  AppHandle& app;
  Invocation& call;
  std::string error;  // the first argument's failure
};

inline bool read(Reading& r, App, std::optional<AppHandle>& out) {
  out = r.app;
  return true;
}

inline bool read(Reading& r, CallingWindow, std::optional<std::string>& out) {
  out = r.call.window;
  return true;
}

template <class T>
bool read(Reading& r, State<T> spec, std::optional<std::shared_ptr<T>>& out) {
  auto state = r.app.template state<T>();
  if (!state) {
    r.error = framework::fill_text(kStateNotManagedText, {spec.field, r.call.command});
    return false;
  }
  out = std::move(state);
  return true;
}

// Page arguments are moved out of the call (framework::read_argument), never copied.
template <class Value, class Out>
bool take(Reading& r, Result<Value> value, Out& out) {
  if (!value) {
    r.error = value.error();
    return false;
  }
  out.emplace(std::move(value).value());
  return true;
}

template <class T>
bool read(Reading& r, Arg<T> spec, std::optional<T>& out) {
  return take(r, framework::read_argument<T>(r.call, r.call.command, spec.key), out);
}

template <class T>
bool read(Reading& r, OptionalArg<T> spec, std::optional<std::optional<T>>& out) {
  return take(r, framework::read_optional_argument<T>(r.call, r.call.command, spec.key), out);
}

// Reads every argument in order; the first that cannot be had stops the reading.
template <class... Specs>
bool read_all(Reading& r, Held<Specs...>& held, const Specs&... specs) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return (read(r, specs, std::get<I>(held)) && ...); }
  (std::index_sequence_for<Specs...>{});
}

// --- Calling -------------------------------------------------------------------------------------

inline AppHandle& pass(AppHandle& app) { return app; }
template <class T>
T& pass(std::shared_ptr<T>& state) {
  return *state;
}
template <class T>
T&& pass(T& value) {
  return std::move(value);
}

template <class Body, class Tuple>
auto call_body(const Body& body, Tuple& held) {
  return std::apply([&](auto&... value) { return body(pass(*value)...); }, held);
}

// --- Answering -----------------------------------------------------------------------------------

template <class J>
std::string compact(const J& value) {
  // Never throws: text that is not UTF-8 is replaced rather than lost with the whole answer.
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

inline std::string answer_text(const OrderedJson& value) { return compact(value); }
inline std::string answer_text(framework::JsonText value) { return std::move(value).text(); }
inline std::string answer_text(bool value) { return value ? "true" : "false"; }
inline std::string answer_text(std::string value) { return compact(OrderedJson(std::move(value))); }

inline void answer(const Responder& responder, const Result<void>& result) {
  if (result) {
    responder.resolve_json("null");
  } else {
    responder.reject(result.error());
  }
}

inline void answer(const Responder& responder, Result<Bytes> result) {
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

inline void answer_fault(const Responder& responder, const std::exception_ptr& fault) {
  std::string text(kBodyFaultText);
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& error) {
    text += error.what();
  } catch (...) {
    text += "unknown";
  }
  responder.reject(std::move(text));
}

// --- Running -------------------------------------------------------------------------------------

// Main thread: read, run, answer, all before returning.
template <class Body, class... Specs>
void run_now(const Body& body, AppHandle& app, Invocation& call, const Specs&... specs) {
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

}  // namespace convention

// A row whose body answers at once on the main thread.
template <class Body, class... Specs>
CommandRow now(std::string_view name, Body body, Specs... specs) {
  return {name, [body = std::move(body), specs...](framework::AppHandle& app, framework::Invocation& call) {
            convention::run_now(body, app, call, specs...);
          }};
}

// A row whose body is a task on the run time. The call (with its arguments) moves into the task.
template <class Body, class... Specs>
CommandRow later(std::string_view name, Body body, Specs... specs) {
  return {name, [body = std::move(body), specs...](framework::AppHandle& app, framework::Invocation& call) {
            runtime::spawn(convention::run_task(body, app, std::move(call), specs...));
          }};
}

}  // namespace pelmox::main
