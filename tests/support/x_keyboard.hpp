// A second X client on a test's display: presses physical keys through XTEST (as
// `xdotool key 74` does, by keycode, so layouts and F13-F24 make no difference), switches the
// lock modifiers, changes the modifier map, and holds key grabs the way another program
// holding a global shortcut would.
//
//   XKeyboard keyboard(x.display());
//   keyboard.tap({kControlL, kF8});  // Ctrl+F8: downs in order, ups in reverse
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>

typedef struct _XDisplay Display;

namespace pelmox::test {

// X keycodes (evdev code + 8) of the keys the tests press.
inline constexpr unsigned kF7 = 73, kF8 = 74, kF9 = 75, kF10 = 76, kF11 = 95, kF12 = 96, kF13 = 191;
inline constexpr unsigned kDigit1 = 10, kKeyQ = 24, kReturn = 36, kNumpad5 = 84;
inline constexpr unsigned kControlL = 37, kShiftL = 50, kAltL = 64, kSuperL = 133;

class XKeyboard {
 public:
  explicit XKeyboard(const std::string& display);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  bool connected() const { return display_ != nullptr; }

  void down(unsigned keycode);
  void up(unsigned keycode);
  // Each key down in order, then up in reverse order.
  void tap(std::initializer_list<unsigned> keycodes);
  // Holds the key down for `how_long`, then releases it.
  void hold(unsigned keycode, std::chrono::milliseconds how_long);

  void set_num_lock(bool on);
  void set_caps_lock(bool on);

  // Moves NumLock to modifier row `row` (3 to 7: Mod1 to Mod5) of the modifier map.
  bool move_num_lock(int row);

  // Grabs the key with these X modifier bits on the root window for this client, under every
  // combination of CapsLock and NumLock (or exactly `modifiers` when `exact`). False when the
  // server refused (another client holds it).
  bool grab(unsigned keycode, unsigned modifiers = 0, bool exact = false);
  void ungrab(unsigned keycode, unsigned modifiers = 0);

 private:
  Display* display_ = nullptr;
};

}  // namespace pelmox::test
