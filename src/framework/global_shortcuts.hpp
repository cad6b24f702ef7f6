// The global-shortcut facility: key combinations registered for the whole desktop, whichever
// window has the focus, with a handler called on the main thread for each press and release.
//
// It is an extension of the application (global_shortcuts_extension), reached as a managed
// state: app.state<GlobalShortcuts>(). It registers nothing by itself.
//
// Back ends (the seam is ShortcutBackend below): on X11 each combination is a passive grab of
// the physical key on the root window; on Wayland, where no program may grab keys, every
// registration is refused with a clear text. A Win32 back end would use RegisterHotKey.
//
// One press gives one pressed call however long the key is held: the keyboard's auto-repeat
// is not passed on.
#pragma once

#include "framework/application.hpp"
#include "framework/key_combination.hpp"
#include "framework/result.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace pelmox::framework {

enum class KeyState { pressed, released };

using ShortcutHandler = std::function<void(const KeyCombination& combination, KeyState state)>;

// What a window system offers the facility. Main thread only.
class ShortcutBackend {
 public:
  virtual ~ShortcutBackend() = default;
  // Takes the combination for this program; on failure nothing of it stays taken.
  virtual Result<void> grab(const KeyCombination& combination) = 0;
  virtual Result<void> release(const KeyCombination& combination) = 0;
};

// The back end gets this to report a press or release of a grabbed combination (main thread).
using ShortcutSink = std::function<void(const KeyCombination& combination, KeyState state)>;
// Grabs lost after a keyboard-mapping change that could not be taken again.
using ShortcutLossSink = std::function<void(const KeyCombination& combination)>;

class GlobalShortcuts {
 public:
  // Main thread: the back end of the default display (X11, or the refusing one elsewhere).
  static std::shared_ptr<GlobalShortcuts> create();

  // Registers the combination with its handler. Called off the main thread, the work is posted
  // there and waited for (a failure when the main loop does not answer in time).
  Result<void> register_shortcut(const KeyCombination& combination, ShortcutHandler handler);
  // Releases it; a combination that is not registered is a failure.
  Result<void> unregister(const KeyCombination& combination);
  // Whether this program registered it and has not released it since. Any thread.
  bool is_registered(const KeyCombination& combination) const;

  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;
  ~GlobalShortcuts();

 private:
  GlobalShortcuts();
  template <class F>
  Result<void> on_main(F work);
  void deliver(const KeyCombination& combination, KeyState state);
  void forget(const KeyCombination& combination);

  std::thread::id main_thread_;
  std::unique_ptr<ShortcutBackend> backend_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<ShortcutHandler>> handlers_;  // by combination id
};

// The extension that adds the facility to the application being built.
Extension global_shortcuts_extension();

// How long a registration called off the main thread waits for the main loop.
inline constexpr std::chrono::seconds kShortcutMainThreadWait{5};

// Back ends (global_shortcuts_x11.cpp and global_shortcuts.cpp).
// X11 through GDK's display; null when the default display is not an X11 one.
std::unique_ptr<ShortcutBackend> make_x11_shortcut_backend(ShortcutSink pressed, ShortcutLossSink lost);
// Refuses every grab with `reason`.
std::unique_ptr<ShortcutBackend> make_refusing_shortcut_backend(std::string reason);

}  // namespace pelmox::framework
