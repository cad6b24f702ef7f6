/*
 * Hands out guards over the settings, blocking in lock() or not waiting in try_lock(), and checks
 * the broken flag that a guard sets when its holder leaves by an exception.
 */
#include "hotkeys/hotkey_state.hpp"

#include <cstdlib>
#include <iostream>

namespace pelmox::hotkeys {

HotkeyState::Guard HotkeyState::lock() {
  mutex_.lock();
  if (broken_) {
    std::cerr << "The hotkey settings' lock was left broken by a failed change; the Studio ends." << std::endl;
    std::abort();
  }
  return Guard(*this);
}

std::optional<HotkeyState::Guard> HotkeyState::try_lock() {
  if (!mutex_.try_lock()) return std::nullopt;
  if (broken_) {
    // The mutex is released before returning nothing, so the broken lock stays free and the next
    // lock() finds it and aborts.
    mutex_.unlock();
    return std::nullopt;
  }
  return Guard(*this);
}

}  // namespace pelmox::hotkeys
