// The application handle that the framework gives to the Studio's setup step, commands,
// tray and shortcut callbacks. Copies refer to the one application.
//
// Thread rules: manage/state, emit, run_on_main and exit may be called from any thread;
// everything that touches a window runs on the main thread (use run_on_main).
#pragma once

#include "framework/command.hpp"
#include "framework/managed_state.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelmox::framework {

class Window;
struct WindowOptions;
struct AppConfig;
struct AppCore;  // owned by the framework; defined in app.cpp

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return states().manage<T>(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return states().get<T>();
  }

  // Sends an event by name with a JSON payload to every listening page of every window.
  void emit(std::string_view event, const Json& payload) const;
  // The same for a payload whose member order the page sees.
  void emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) const;
  // Queues `fn` to run on the main loop.
  void run_on_main(std::function<void()> fn) const;
  // Ends the event loop; the process exits with `status`.
  void exit(int status) const;

  // Main thread only: the window with this label, or null.
  Window* window(std::string_view label) const;
  // Main thread only: creates a window (see framework/window.hpp). Its web view is created
  // once the first window's page has finished loading (two views started together can lose
  // an early local-storage write), so a window made during start-up gets its page slightly
  // later; everything else works at once. Null when the label is taken or creation failed.
  Window* create_window(const WindowOptions& options) const;

  // The application's configuration (identity, version, policy, permissions).
  const AppConfig& config() const;

  ManagedStates& states() const;
  explicit operator bool() const { return core_ != nullptr; }

 private:
  void emit_text(std::string_view event, std::string payload_json) const;

  std::shared_ptr<AppCore> core_;
};

// What AppHandle::run_on_main does, for framework parts that hold no handle.
void queue_on_main_loop(std::function<void()> fn);

}  // namespace pelmox::framework
