/*
 * Turns key combination texts into KeyCombination values and back, using one table that gives each
 * key its name and its evdev code. parse_key_combination splits the text at "+", trims each part
 * and compares it, ignoring letter case, first with the modifier names and then with the key
 * names. key_name and evdev_code index the table directly by the enumerator's value; a
 * compile-time check keeps that index valid. key_for_evdev_code searches the table row by row.
 * text_form writes the modifiers in a fixed order, and its output parses back to an equal
 * combination.
 */
#include "framework/key_combination.hpp"

#include "platform/ascii.hpp"

#include <array>
#include <cstddef>

namespace pelmox::framework {
namespace {

// One row of the key table: the enumerator, the name that texts use and that key_name returns, and
// the key's evdev code.
struct KeyInfo {
  Key key;
  std::string_view name;
  std::uint16_t evdev;
};

// In the order of the enumeration, so a key's row is at its own index.
constexpr std::array<KeyInfo, 95> kKeys = {{
    {Key::F1, "F1", 59},
    {Key::F2, "F2", 60},
    {Key::F3, "F3", 61},
    {Key::F4, "F4", 62},
    {Key::F5, "F5", 63},
    {Key::F6, "F6", 64},
    {Key::F7, "F7", 65},
    {Key::F8, "F8", 66},
    {Key::F9, "F9", 67},
    {Key::F10, "F10", 68},
    {Key::F11, "F11", 87},
    {Key::F12, "F12", 88},
    {Key::F13, "F13", 183},
    {Key::F14, "F14", 184},
    {Key::F15, "F15", 185},
    {Key::F16, "F16", 186},
    {Key::F17, "F17", 187},
    {Key::F18, "F18", 188},
    {Key::F19, "F19", 189},
    {Key::F20, "F20", 190},
    {Key::F21, "F21", 191},
    {Key::F22, "F22", 192},
    {Key::F23, "F23", 193},
    {Key::F24, "F24", 194},
    {Key::A, "A", 30},
    {Key::B, "B", 48},
    {Key::C, "C", 46},
    {Key::D, "D", 32},
    {Key::E, "E", 18},
    {Key::F, "F", 33},
    {Key::G, "G", 34},
    {Key::H, "H", 35},
    {Key::I, "I", 23},
    {Key::J, "J", 36},
    {Key::K, "K", 37},
    {Key::L, "L", 38},
    {Key::M, "M", 50},
    {Key::N, "N", 49},
    {Key::O, "O", 24},
    {Key::P, "P", 25},
    {Key::Q, "Q", 16},
    {Key::R, "R", 19},
    {Key::S, "S", 31},
    {Key::T, "T", 20},
    {Key::U, "U", 22},
    {Key::V, "V", 47},
    {Key::W, "W", 17},
    {Key::X, "X", 45},
    {Key::Y, "Y", 21},
    {Key::Z, "Z", 44},
    {Key::Digit0, "0", 11},
    {Key::Digit1, "1", 2},
    {Key::Digit2, "2", 3},
    {Key::Digit3, "3", 4},
    {Key::Digit4, "4", 5},
    {Key::Digit5, "5", 6},
    {Key::Digit6, "6", 7},
    {Key::Digit7, "7", 8},
    {Key::Digit8, "8", 9},
    {Key::Digit9, "9", 10},
    {Key::Numpad0, "Numpad0", 82},
    {Key::Numpad1, "Numpad1", 79},
    {Key::Numpad2, "Numpad2", 80},
    {Key::Numpad3, "Numpad3", 81},
    {Key::Numpad4, "Numpad4", 75},
    {Key::Numpad5, "Numpad5", 76},
    {Key::Numpad6, "Numpad6", 77},
    {Key::Numpad7, "Numpad7", 71},
    {Key::Numpad8, "Numpad8", 72},
    {Key::Numpad9, "Numpad9", 73},
    {Key::Space, "Space", 57},
    {Key::Insert, "Insert", 110},
    {Key::Delete, "Delete", 111},
    {Key::Home, "Home", 102},
    {Key::End, "End", 107},
    {Key::PageUp, "PageUp", 104},
    {Key::PageDown, "PageDown", 109},
    {Key::Tab, "Tab", 15},
    {Key::Enter, "Enter", 28},
    {Key::Backspace, "Backspace", 14},
    {Key::ArrowUp, "ArrowUp", 103},
    {Key::ArrowDown, "ArrowDown", 108},
    {Key::ArrowLeft, "ArrowLeft", 105},
    {Key::ArrowRight, "ArrowRight", 106},
    {Key::Minus, "Minus", 12},
    {Key::Equal, "Equal", 13},
    {Key::BracketLeft, "BracketLeft", 26},
    {Key::BracketRight, "BracketRight", 27},
    {Key::Backslash, "Backslash", 43},
    {Key::Semicolon, "Semicolon", 39},
    {Key::Quote, "Quote", 40},
    {Key::Comma, "Comma", 51},
    {Key::Period, "Period", 52},
    {Key::Slash, "Slash", 53},
    {Key::Backquote, "Backquote", 41},
}};

// Checks that each row's enumerator equals its index and that Backquote is the last row. key_name
// and evdev_code index the table with no bounds check, so both conditions must hold.
constexpr bool rows_follow_the_enumeration() {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return static_cast<std::size_t>(Key::Backquote) + 1 == kKeys.size();
}
static_assert(rows_follow_the_enumeration());

struct ModifierName {
  std::string_view name;
  KeyCombination::Modifier bit;
};
// "ctrl" and "control" set the same bit, so "ctrl+control+F1" is refused as a modifier named
// twice.
constexpr ModifierName kModifierNames[] = {
    {"ctrl", KeyCombination::control}, {"control", KeyCombination::control}, {"alt", KeyCombination::alt},
    {"shift", KeyCombination::shift},  {"super", KeyCombination::super},
};

// Only spaces and tabs are trimmed.
std::string_view trim_blanks(std::string_view part) { return platform::trim_ascii(part, " \t"); }

// Every parse error has the kind invalid_input.
Failure refused(std::string_view reason) { return fail(ErrorKind::invalid_input, reason); }

}  // namespace

// Each part must be a modifier until one part names a key, and that key must be the last part. For
// example, "shift + ctrl + F24" gives the parts "shift", "ctrl" and "F24", so the modifiers are
// 1|2 = 3 and the key is F24.
Result<KeyCombination> parse_key_combination(std::string_view text) {
  KeyCombination combination;
  bool have_key = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    // When no "+" follows, the count is npos and the substring runs to the end. An empty text,
    // "Ctrl+" and "Ctrl++F1" all produce an empty part and are refused.
    const std::string_view part = trim_blanks(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (part.empty()) return refused("an empty part in a key combination");
    // A part after the key is refused here. For "F1+Ctrl", the second pass sees have_key already
    // set.
    if (have_key) return refused("nothing may follow the key of a combination");

    bool modifier = false;
    for (const auto& name : kModifierNames) {
      if (!platform::equal_ignoring_ascii_case(part, name.name)) continue;
      if (combination.modifiers & name.bit) return refused("a modifier named twice: " + std::string(part));
      combination.modifiers |= name.bit;
      modifier = true;
      break;
    }
    if (!modifier) {
      // Linear scan ignoring case, so "numpad5" finds Numpad5 and "a" finds A.
      for (const auto& row : kKeys) {
        if (!platform::equal_ignoring_ascii_case(part, row.name)) continue;
        combination.key = row.key;
        have_key = true;
        break;
      }
      if (!have_key) return refused("unknown key name: " + std::string(part));
    }

    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Reached when every part was a modifier, as in "Ctrl+Alt".
  if (!have_key) return refused("a key combination needs a key besides its modifiers");
  return combination;
}

// For example, modifiers control|alt with key Numpad5 give "control+alt+Numpad5". Shift always
// comes first, whatever order the parsed text used.
std::string text_form(const KeyCombination& combination) {
  std::string text;
  if (combination.modifiers & KeyCombination::shift) text += "shift+";
  if (combination.modifiers & KeyCombination::control) text += "control+";
  if (combination.modifiers & KeyCombination::alt) text += "alt+";
  if (combination.modifiers & KeyCombination::super) text += "super+";
  text += key_name(combination.key);
  return text;
}

// key must be a valid enumerator; the static_assert above makes its value a valid index.
std::string_view key_name(Key key) { return kKeys[static_cast<std::size_t>(key)].name; }

std::uint16_t evdev_code(Key key) { return kKeys[static_cast<std::size_t>(key)].evdev; }

// Scans every row and returns the first one whose code matches. A code that is in no row gives
// nullopt.
std::optional<Key> key_for_evdev_code(std::uint16_t code) {
  for (const auto& row : kKeys) {
    if (row.evdev == code) return row.key;
  }
  return std::nullopt;
}

}  // namespace pelmox::framework
