/*
 * Acts as a separate X client. It injects keys by keycode through XTEST, following each event with
 * XSync so it has reached the server before the call returns. It switches locks through XKB and
 * reads or rewrites NumLock's row in the server's modifier map. grab() spots refusals through an
 * error handler installed around one synchronised batch of grabs.
 */
#include "support/x_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>
#include <vector>

namespace pelmox::test {
namespace {

// Set by the error handler while a grab is checked (X errors arrive asynchronously; the
// handler is the process's, so it is only installed around one synchronised request).
bool g_refused = false;

int note_refusal(Display*, XErrorEvent* error) {
  // Only BadAccess counts as a refusal. Returning here, rather than using the default handler,
  // keeps the process running on any X error during the grab.
  if (error->error_code == BadAccess) g_refused = true;
  return 0;
}

// Read from the server each time: the client's cached keyboard map does not follow changes
// that this client makes to the modifier map.
unsigned num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  for (int row = 0; row < 8; ++row) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      // Each of the 8 rows is one modifier bit, so NumLock in row 4 (Mod2) gives mask 0x10.
      if (map->modifiermap[row * map->max_keypermod + k] == num_lock) mask |= 1u << row;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

std::vector<unsigned> lock_variants(Display* display) {
  const unsigned num = num_lock_mask(display);
  // X matches a grab against the exact modifier state, so a grab must cover all four CapsLock and
  // NumLock combinations.
  return {0, LockMask, num, LockMask | num};
}

}  // namespace

XKeyboard::XKeyboard(const std::string& display) { display_ = XOpenDisplay(display.c_str()); }

XKeyboard::~XKeyboard() {
  if (display_) XCloseDisplay(display_);
}

void XKeyboard::down(unsigned keycode) {
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XSync(display_, False);
}

void XKeyboard::up(unsigned keycode) {
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  XSync(display_, False);
}

void XKeyboard::tap(std::initializer_list<unsigned> keycodes) {
  for (unsigned keycode : keycodes) down(keycode);
  for (auto it = std::rbegin(keycodes); it != std::rend(keycodes); ++it) up(*it);
}

void XKeyboard::hold(unsigned keycode, std::chrono::milliseconds how_long) {
  down(keycode);
  std::this_thread::sleep_for(how_long);
  up(keycode);
}

void XKeyboard::set_num_lock(bool on) {
  const unsigned mask = num_lock_mask(display_);
  // Only NumLock's current modifier bits are touched: the first mask selects them, the second sets
  // or clears them.
  XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
  XSync(display_, False);
}

void XKeyboard::set_caps_lock(bool on) {
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
  XSync(display_, False);
}

bool XKeyboard::move_num_lock(int row) {
  const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
  if (num_lock == 0) return false;
  XModifierKeymap* map = XGetModifierMapping(display_);
  // NumLock is removed from every row first, so after the insert it sits only in `row`.
  for (int r = 0; r < 8; ++r) map = XDeleteModifiermapEntry(map, num_lock, r);
  map = XInsertModifiermapEntry(map, num_lock, row);
  const int status = XSetModifierMapping(display_, map);
  XFreeModifiermap(map);
  XSync(display_, False);
  // The server answers MappingBusy instead of MappingSuccess when a key of the new map is held
  // down.
  return status == MappingSuccess;
}

bool XKeyboard::grab(unsigned keycode, unsigned modifiers, bool exact) {
  const Window root = DefaultRootWindow(display_);
  // Flushes earlier requests first, so their errors reach the previous handler rather than
  // note_refusal.
  XSync(display_, False);
  g_refused = false;
  auto previous = XSetErrorHandler(note_refusal);
  if (exact) {
    XGrabKey(display_, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
  } else {
    for (unsigned locks : lock_variants(display_)) {
      XGrabKey(display_, keycode, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
  }
  XSync(display_, False);
  XSetErrorHandler(previous);
  return !g_refused;
}

void XKeyboard::ungrab(unsigned keycode, unsigned modifiers) {
  // Removes all four lock variants; the plain one also undoes an exact grab made with the same
  // modifiers.
  for (unsigned locks : lock_variants(display_)) {
    XUngrabKey(display_, keycode, modifiers | locks, DefaultRootWindow(display_));
  }
  XSync(display_, False);
}

}  // namespace pelmox::test
