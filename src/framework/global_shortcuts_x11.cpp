// The X11 back end of the global-shortcut facility, on GDK's own display connection.
//
// A combination is a passive grab of its physical key (evdev code + 8, so the layout does not
// matter and F13-F24 work without symbols) on the root window. The server matches a grab's
// modifiers exactly, so each combination is grabbed four times: alone and with CapsLock,
// NumLock and both (AnyModifier would also take Ctrl+F8 when only F8 is wanted). A grab that
// another client holds fails asynchronously with BadAccess, which would end a GTK program: the
// grabs run inside GDK's error trap, and a refused combination gives back the variants it got.
#include "framework/global_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <iostream>
#include <unordered_map>
#include <vector>

namespace pelmox::framework {
namespace {

constexpr int kEvdevToX = 8;

// Which X modifier bits stand for Alt, Super and NumLock right now (they follow the
// modifier map, which the user or a layout switch may change).
struct ModifierBits {
  unsigned alt = Mod1Mask;
  unsigned super = Mod4Mask;
  unsigned num_lock = Mod2Mask;
  friend bool operator==(const ModifierBits&, const ModifierBits&) = default;
};

ModifierBits read_modifier_bits(Display* display) {
  ModifierBits bits{0, 0, 0};
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return ModifierBits{};
  // Rows 0-2 are Shift, Lock and Control; the others are Mod1-Mod5.
  for (int row = 3; row < 8; ++row) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[row * map->max_keypermod + k];
      if (code == 0) continue;
      const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
      const unsigned bit = 1u << row;
      if (sym == XK_Num_Lock) bits.num_lock |= bit;
      if (sym == XK_Alt_L || sym == XK_Alt_R) bits.alt |= bit;
      if (sym == XK_Super_L || sym == XK_Super_R) bits.super |= bit;
    }
  }
  XFreeModifiermap(map);
  if (!bits.alt) bits.alt = Mod1Mask;
  if (!bits.super) bits.super = Mod4Mask;
  return bits;
}

class X11Backend final : public ShortcutBackend {
 public:
  X11Backend(GdkDisplay* gdk, ShortcutSink pressed, ShortcutLossSink lost)
      : gdk_(gdk),
        display_(gdk_x11_display_get_xdisplay(gdk)),
        root_(DefaultRootWindow(display_)),
        pressed_(std::move(pressed)),
        lost_(std::move(lost)) {
    bits_ = read_modifier_bits(display_);
    // Without this a held key arrives as press/release pairs, each pair looking like a new press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    detectable_repeat_ = supported;
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkb_event_, &error_base, &major, &minor)) {
      constexpr unsigned long kMapChanges = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
      XkbSelectEvents(display_, XkbUseCoreKbd, kMapChanges, kMapChanges);
    } else {
      xkb_event_ = -1;
    }
    gdk_window_add_filter(nullptr, &X11Backend::filter, this);
  }

  ~X11Backend() override {
    gdk_window_remove_filter(nullptr, &X11Backend::filter, this);
    if (renew_source_) g_source_remove(renew_source_);
    gdk_x11_display_error_trap_push(gdk_);
    for (const auto& combination : grabbed_) ungrab_variants(combination, bits_);
    settle_ignoring_errors();
  }

  Result<void> grab(const KeyCombination& combination) override {
    gdk_x11_display_error_trap_push(gdk_);
    for (unsigned locks : lock_variants(bits_)) {
      XGrabKey(display_, keycode(combination), x_modifiers(combination, bits_) | locks, root_, False, GrabModeAsync,
               GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(gdk_) != 0) {
      // Some variants may have been taken before the refusal: give every one back.
      gdk_x11_display_error_trap_push(gdk_);
      ungrab_variants(combination, bits_);
      settle_ignoring_errors();
      return fail(ErrorKind::rejected,
                  "the X server refused the grab of " + text_form(combination) + " (another program holds it)");
    }
    grabbed_.push_back(combination);
    return {};
  }

  Result<void> release(const KeyCombination& combination) override {
    gdk_x11_display_error_trap_push(gdk_);
    ungrab_variants(combination, bits_);
    if (gdk_x11_display_error_trap_pop(gdk_) != 0) {
      return fail(ErrorKind::rejected, "the X server refused to release " + text_form(combination));
    }
    std::erase(grabbed_, combination);
    forget_down(combination);
    return {};
  }

 private:
  static std::vector<unsigned> lock_variants(const ModifierBits& bits) {
    std::vector<unsigned> variants = {0, LockMask, bits.num_lock, LockMask | bits.num_lock};
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    return variants;
  }

  static KeyCode keycode(const KeyCombination& combination) {
    return static_cast<KeyCode>(evdev_code(combination.key) + kEvdevToX);
  }

  static unsigned x_modifiers(const KeyCombination& combination, const ModifierBits& bits) {
    unsigned mask = 0;
    if (combination.modifiers & KeyCombination::shift) mask |= ShiftMask;
    if (combination.modifiers & KeyCombination::control) mask |= ControlMask;
    if (combination.modifiers & KeyCombination::alt) mask |= bits.alt;
    if (combination.modifiers & KeyCombination::super) mask |= bits.super;
    return mask;
  }

  void ungrab_variants(const KeyCombination& combination, const ModifierBits& bits) {
    for (unsigned locks : lock_variants(bits)) {
      XUngrabKey(display_, keycode(combination), x_modifiers(combination, bits) | locks, root_);
    }
  }

  // Sends what is queued and waits for it, dropping the trapped errors: a given-back grab must
  // be given back before anyone else tries to take it.
  void settle_ignoring_errors() {
    const gint ignored = gdk_x11_display_error_trap_pop(gdk_);
    (void)ignored;
  }

  void forget_down(const KeyCombination& combination) {
    std::erase_if(down_, [&](const auto& entry) { return entry.second == combination; });
  }

  // The grabbed combination that a key event of ours stands for.
  const KeyCombination* grabbed_for(const XKeyEvent& event) const {
    if (event.keycode < kEvdevToX) return nullptr;
    auto key = key_for_evdev_code(static_cast<std::uint16_t>(event.keycode - kEvdevToX));
    if (!key) return nullptr;
    KeyCombination pressed{0, *key};
    if (event.state & ShiftMask) pressed.modifiers |= KeyCombination::shift;
    if (event.state & ControlMask) pressed.modifiers |= KeyCombination::control;
    if (event.state & bits_.alt) pressed.modifiers |= KeyCombination::alt;
    if (event.state & bits_.super) pressed.modifiers |= KeyCombination::super;
    auto it = std::find(grabbed_.begin(), grabbed_.end(), pressed);
    return it == grabbed_.end() ? nullptr : &*it;
  }

  // Without detectable auto-repeat a held key sends a release followed at once by a press
  // with the same time: that release is not the end of the press.
  bool release_is_repeat(const XKeyEvent& release) const {
    if (detectable_repeat_ || XEventsQueued(display_, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display_, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
  }

  GdkFilterReturn on_key(const XKeyEvent& event) {
    if (event.window != root_) return GDK_FILTER_CONTINUE;
    if (event.type == KeyPress) {
      // A key still down that "presses" again is the keyboard repeating it.
      if (down_.contains(event.keycode)) return GDK_FILTER_REMOVE;
      const KeyCombination* combination = grabbed_for(event);
      if (!combination) return GDK_FILTER_CONTINUE;
      const KeyCombination copy = *combination;
      down_.emplace(event.keycode, copy);
      pressed_(copy, KeyState::pressed);
      return GDK_FILTER_REMOVE;
    }
    auto it = down_.find(event.keycode);
    if (it == down_.end()) return GDK_FILTER_CONTINUE;
    if (release_is_repeat(event)) return GDK_FILTER_REMOVE;
    const KeyCombination combination = it->second;
    down_.erase(it);
    pressed_(combination, KeyState::released);
    return GDK_FILTER_REMOVE;
  }

  bool is_map_change(const XEvent& event) const {
    if (event.type == MappingNotify) return true;
    if (xkb_event_ < 0 || event.type != xkb_event_) return false;
    const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
    return xkb.xkb_type == XkbMapNotify || xkb.xkb_type == XkbNewKeyboardNotify;
  }

  // After a keyboard-mapping change the modifier bits may have moved (NumLock on another
  // ModN): the old grabs would then miss presses, so every grab is taken again. Several
  // notifications of one change are handled once, when the loop is idle.
  void schedule_renewal() {
    if (renew_source_) return;
    renew_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<X11Backend*>(data);
          self->renew_source_ = 0;
          self->renew_grabs();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void renew_grabs() {
    const ModifierBits old_bits = bits_;
    bits_ = read_modifier_bits(display_);
    // Grabs name physical keys, so only moved modifier bits make them stale. (The server also
    // reports a switch between keyboards, XTEST's included, as a new keyboard: nothing to do.)
    // Keys held down stay held: their releases are still ours.
    if (bits_ == old_bits) return;
    gdk_x11_display_error_trap_push(gdk_);
    for (const auto& combination : grabbed_) ungrab_variants(combination, old_bits);
    settle_ignoring_errors();
    auto previous = std::move(grabbed_);
    grabbed_.clear();
    for (const auto& combination : previous) {
      if (!grab(combination)) {
        std::cerr << "A global shortcut could not be taken again after a keyboard change: " << text_form(combination)
                  << std::endl;
        lost_(combination);
      }
    }
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Backend*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type == KeyPress || event->type == KeyRelease) return self->on_key(event->xkey);
    if (self->is_map_change(*event)) {
      if (event->type == MappingNotify) XRefreshKeyboardMapping(&event->xmapping);
      self->schedule_renewal();
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* gdk_;
  Display* display_;
  ::Window root_;
  ShortcutSink pressed_;
  ShortcutLossSink lost_;
  ModifierBits bits_;
  bool detectable_repeat_ = false;
  int xkb_event_ = -1;
  guint renew_source_ = 0;
  std::vector<KeyCombination> grabbed_;
  std::unordered_map<unsigned, KeyCombination> down_;  // keycodes pressed and not yet released
};

}  // namespace

std::unique_ptr<ShortcutBackend> make_x11_shortcut_backend(ShortcutSink pressed, ShortcutLossSink lost) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_unique<X11Backend>(display, std::move(pressed), std::move(lost));
}

}  // namespace pelmox::framework
