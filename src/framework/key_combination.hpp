// Key combinations of the global-shortcut facility: a set of modifiers and one physical key.
//
// Texts name the modifiers "Ctrl" (or "Control"), "Alt", "Shift", "Super" in any order and one
// key, joined by "+", letter case ignored, blanks around each part allowed: "F8", "Ctrl+1",
// "shift + ctrl + F24", "Alt+Numpad5". Keys are physical: "Q" is the key in the place of the
// Latin Q on any layout, "1" the key above Q, and F13 to F24 work where the layout gives them
// no symbol. Pure: no window system here.
#pragma once

#include "framework/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::framework {

// The keys a combination may end in (the key codes a page reports, see key_name).
enum class Key : std::uint8_t {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  F16,
  F17,
  F18,
  F19,
  F20,
  F21,
  F22,
  F23,
  F24,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Numpad0,
  Numpad1,
  Numpad2,
  Numpad3,
  Numpad4,
  Numpad5,
  Numpad6,
  Numpad7,
  Numpad8,
  Numpad9,
  Space,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Tab,
  Enter,
  Backspace,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Minus,
  Equal,
  BracketLeft,
  BracketRight,
  Backslash,
  Semicolon,
  Quote,
  Comma,
  Period,
  Slash,
  Backquote,
};

struct KeyCombination {
  enum Modifier : std::uint8_t { shift = 1, control = 2, alt = 4, super = 8 };

  std::uint8_t modifiers = 0;  // Modifier bits
  Key key = Key::F1;

  // Equal for equal combinations, whatever text they were parsed from.
  std::uint32_t id() const { return static_cast<std::uint32_t>(modifiers) << 8 | static_cast<std::uint8_t>(key); }
  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// The combination a text names, or why it names none (invalid_input).
Result<KeyCombination> parse_key_combination(std::string_view text);

// The facility's text of a combination, for messages: the lower-case modifier names shift,
// control, alt and super, each followed by "+", in this order, then the key's name
// ("control+F8", "F10", "shift+alt+Numpad5").
std::string text_form(const KeyCombination& combination);

// The key's name as texts give it: "F8", "A", "1", "Numpad5", "ArrowUp", "Backquote".
std::string_view key_name(Key key);

// The key's code in the Linux input layer (evdev); an X server's keycode is this plus 8.
std::uint16_t evdev_code(Key key);
// The key with that evdev code; nothing for a key that no combination ends in.
std::optional<Key> key_for_evdev_code(std::uint16_t code);

}  // namespace pelmox::framework
