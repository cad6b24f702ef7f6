// The hotkeys' managed state: the current settings behind one blocking lock, shared by the
// hotkey commands (which wait for it) and the pressed-hotkey handler (which only tries it, so a
// press never waits behind a command). Both run on the main thread.
//
// A holder that leaves by an exception breaks the lock: the settings may be half changed.
// A command that finds it broken ends the program; the handler ignores the press.
#pragma once

#include "hotkeys/hotkey_config.hpp"

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace pelmox::hotkeys {

class HotkeyState {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : state_(std::exchange(other.state_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!state_) return;
      if (std::uncaught_exceptions() > exceptions_) state_->broken_ = true;
      state_->mutex_.unlock();
    }

    HotkeyConfig& config() { return state_->config_; }

   private:
    friend class HotkeyState;
    explicit Guard(HotkeyState& state) : state_(&state), exceptions_(std::uncaught_exceptions()) {}
    HotkeyState* state_;
    int exceptions_;
  };

  HotkeyState() = default;
  explicit HotkeyState(HotkeyConfig config) : config_(std::move(config)) {}

  // Waits for the lock. A broken lock ends the program.
  Guard lock();
  // The lock if it is free and sound; nothing otherwise (a broken lock is released at once).
  std::optional<Guard> try_lock();

 private:
  std::mutex mutex_;
  bool broken_ = false;
  HotkeyConfig config_ = default_hotkey_config();
};

}  // namespace pelmox::hotkeys
