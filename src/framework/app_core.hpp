// Framework internals shared by app.cpp, window.cpp, channel.cpp, events and the test driver.
// Not for the Studio.
#pragma once

#include "framework/app.hpp"
#include "framework/application.hpp"
#include "framework/config.hpp"
#include "framework/gobject_ref.hpp"
#include "framework/window.hpp"

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelmox::framework {

class TestDriver;

// A command's raw-byte answer to a script message, until its page fetches it once.
struct ByteAnswer {
  WebKitWebView* view;
  std::vector<std::uint8_t> bytes;
};

struct AppCore : std::enable_shared_from_this<AppCore> {
  AppContext context;
  AppDescription description;
  std::string policy;  // configured policy plus the script hashes
  ManagedStates states;
  std::thread::id main_thread;

  WebKitWebContext* web_context = nullptr;  // lives as long as the process
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  std::string first_window;  // its page's load lets the other views start
  bool first_page_loaded = false;
  std::vector<std::string> waiting_views;  // labels whose view waits for the first page

  // Event listeners: per view, listener id -> event name.
  std::map<WebKitWebView*, std::map<std::uint64_t, std::string>> listeners;
  std::uint64_t next_listener_id = 1;

  // Raw-byte answers of script-message calls by their one-time token (main thread only).
  std::map<std::string, ByteAnswer, std::less<>> byte_answers;

  std::atomic<int> exit_status{0};
  std::atomic<bool> exit_requested{false};
  bool loop_running = false;

  std::unique_ptr<TestDriver> test_driver;

  AppHandle handle() { return AppHandle(shared_from_this()); }
  Window* find_window(std::string_view label);
  Window* find_window(WebKitWebView* view);
  Window* find_window(WebKitUserContentManager* manager);
  Window* create_window(const WindowOptions& options);
  void window_destroyed(Window& window);
  void page_committed(Window& window);
  void page_loaded(Window& window);
  void quit(int status);

  // channel.cpp
  void register_scheme();
  // The command channel on a view's own content manager: its handler and script.
  void attach_channel(WebKitUserContentManager* manager);
  void drop_byte_answers(WebKitWebView* view);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  // events.cpp
  void emit_on_main(const std::string& event, const std::string& payload_json);
};

// channel.cpp: the built-in commands, answered on the main thread. Returns true when `call`
// was a built-in (answered or refused).
bool handle_builtin(AppCore& core, WebKitWebView* view, Invocation& call);

// events.cpp
std::uint64_t add_listener(AppCore& core, WebKitWebView* view, std::string event);
void remove_listener(AppCore& core, WebKitWebView* view, std::uint64_t id);
void drop_listeners(AppCore& core, WebKitWebView* view);

}  // namespace pelmox::framework
