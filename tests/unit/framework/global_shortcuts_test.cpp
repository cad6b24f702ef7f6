// The global-shortcut facility on a real X server: keys pressed through XTEST by a second
// client, as a user's keyboard would, with the lock keys, other layouts, a changed modifier
// map, held keys and keys that another program holds.
#include "framework/global_shortcuts.hpp"

#include "support/files.hpp"
#include "support/x_keyboard_suite.hpp"

#include <gtest/gtest.h>

// X11 comes after GoogleTest: its macros (None among them) break GoogleTest's names.
#include <X11/X.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelmox::framework {
namespace {

using namespace std::chrono_literals;
using namespace pelmox::test;

struct Seen {
  std::string combination;
  KeyState state;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.combination << (seen.state == KeyState::pressed ? " down" : " up");
}

std::vector<Seen> press_and_release(const std::string& combination) {
  return {{combination, KeyState::pressed}, {combination, KeyState::released}};
}

KeyCombination combination(std::string_view text) { return parse_key_combination(text).value(); }

// One X server for the file; GTK connects to it once.
class GlobalShortcutsTest : public XKeyboardSuite {
 protected:
  void SetUp() override {
    keyboard_->set_num_lock(false);
    keyboard_->set_caps_lock(false);
    shortcuts_ = GlobalShortcuts::create();
  }
  void TearDown() override { shortcuts_.reset(); }  // gives back every grab

  Result<void> add(std::string_view text) {
    return shortcuts_->register_shortcut(combination(text), [this](const KeyCombination& pressed, KeyState state) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread_) << "handlers run on the main thread";
      seen_.push_back({text_form(pressed), state});
    });
  }

  // Runs the main loop for `how_long`.
  static void pump(std::chrono::milliseconds how_long) {
    const auto end = std::chrono::steady_clock::now() + how_long;
    while (std::chrono::steady_clock::now() < end) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
  }

  // What the handler saw of the keys pressed so far (the loop runs a little longer than the
  // last event needs, so a stray extra call would show).
  std::vector<Seen> seen() {
    pump(150ms);
    return std::exchange(seen_, {});
  }

  std::shared_ptr<GlobalShortcuts> shortcuts_;
  std::vector<Seen> seen_;
  std::thread::id main_thread_ = std::this_thread::get_id();
};

TEST_F(GlobalShortcutsTest, EachPressOfARegisteredCombinationReachesTheHandlerWhateverTheLocks) {
  for (auto text : {"F8", "Ctrl+Shift+1", "Alt+Numpad5", "Super+Q", "F13"}) ASSERT_TRUE(add(text)) << text;

  struct Case {
    std::string name;
    std::initializer_list<unsigned> keys;
    bool num_lock, caps_lock;
    std::vector<Seen> expected;
  };
  const std::vector<Case> cases = {
      {"F8", {kF8}, false, false, press_and_release("F8")},
      {"F8 with NumLock", {kF8}, true, false, press_and_release("F8")},
      {"F8 with CapsLock", {kF8}, false, true, press_and_release("F8")},
      {"F8 with both locks", {kF8}, true, true, press_and_release("F8")},
      {"Ctrl+Shift+1", {kControlL, kShiftL, kDigit1}, true, false, press_and_release("shift+control+1")},
      {"Alt+Numpad5 with NumLock", {kAltL, kNumpad5}, true, false, press_and_release("alt+Numpad5")},
      {"Alt+Numpad5 without", {kAltL, kNumpad5}, false, false, press_and_release("alt+Numpad5")},
      {"Super+Q with CapsLock", {kSuperL, kKeyQ}, false, true, press_and_release("super+Q")},
      {"F13, a key without a symbol", {kF13}, false, false, press_and_release("F13")},
      {"Ctrl+F8 is not F8", {kControlL, kF8}, true, false, {}},
      {"Shift+F8 is not F8", {kShiftL, kF8}, false, false, {}},
      {"Ctrl+1 is not Ctrl+Shift+1", {kControlL, kDigit1}, false, false, {}},
      {"an unregistered key", {kF9}, false, false, {}},
  };
  for (const auto& c : cases) {
    keyboard_->set_num_lock(c.num_lock);
    keyboard_->set_caps_lock(c.caps_lock);
    keyboard_->tap(c.keys);
    EXPECT_EQ(seen(), c.expected) << c.name;
  }
}

TEST_F(GlobalShortcutsTest, AnotherLayoutKeepsThePhysicalKeys) {
  ASSERT_TRUE(add("Ctrl+Q"));
  ASSERT_TRUE(add("F8"));
  ASSERT_EQ(shell_output("setxkbmap -display " + x_->display() + " -layout ru && echo ok"), "ok\n");
  pump(200ms);
  keyboard_->tap({kControlL, kKeyQ});
  keyboard_->tap({kF8});
  std::vector<Seen> expected = press_and_release("control+Q");
  for (auto& seen : press_and_release("F8")) expected.push_back(seen);
  EXPECT_EQ(seen(), expected);
  shell_output("setxkbmap -display " + x_->display() + " -layout us");
  pump(200ms);
}

TEST_F(GlobalShortcutsTest, HoldingAKeyIsOnePressAndOneRelease) {
  ASSERT_TRUE(add("F8"));
  keyboard_->down(kF8);
  pump(1200ms);  // the server repeats a held key after about 660 ms
  keyboard_->up(kF8);
  EXPECT_EQ(seen(), press_and_release("F8"));
}

TEST_F(GlobalShortcutsTest, GrabsAreTakenAgainWhenNumLockMovesToAnotherModifier) {
  ASSERT_TRUE(add("F8"));
  ASSERT_TRUE(keyboard_->move_num_lock(5));  // Mod3 instead of Mod2
  pump(300ms);
  keyboard_->set_num_lock(true);
  keyboard_->tap({kF8});
  EXPECT_EQ(seen(), press_and_release("F8"));
  keyboard_->set_num_lock(false);
  ASSERT_TRUE(keyboard_->move_num_lock(4));
  pump(300ms);
}

TEST_F(GlobalShortcutsTest, AKeyAnotherProgramHoldsIsRefusedAndNothingOfItStaysTaken) {
  // The other program holds F10 only with NumLock (Mod2): our plain variant would succeed
  // first, then the NumLock one fails.
  ASSERT_TRUE(keyboard_->grab(kF10, Mod2Mask, true));
  auto refused = add("F10");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(shortcuts_->is_registered(combination("F10")));
  // Every variant we took was given back: the other program can now take them all.
  EXPECT_TRUE(keyboard_->grab(kF10));
  keyboard_->ungrab(kF10);
  // And the failure did not disturb the rest.
  ASSERT_TRUE(add("F8"));
  keyboard_->tap({kF8});
  EXPECT_EQ(seen(), press_and_release("F8"));
}

TEST_F(GlobalShortcutsTest, ARegistrationIsReleasedOnceAndCanBeTakenAgain) {
  ASSERT_TRUE(add("F8"));
  EXPECT_TRUE(shortcuts_->is_registered(combination("F8")));
  ASSERT_TRUE(shortcuts_->unregister(combination("F8")));
  EXPECT_FALSE(shortcuts_->is_registered(combination("F8")));
  keyboard_->tap({kF8});
  EXPECT_EQ(seen(), std::vector<Seen>{});
  EXPECT_FALSE(shortcuts_->unregister(combination("F8")));
  // Released for the whole desktop, not only in our table.
  EXPECT_TRUE(keyboard_->grab(kF8));
  keyboard_->ungrab(kF8);
  ASSERT_TRUE(add("F8"));
  keyboard_->tap({kF8});
  EXPECT_EQ(seen(), press_and_release("F8"));
}

TEST_F(GlobalShortcutsTest, ARegistrationFromAnotherThreadIsDoneOnTheMainThread) {
  auto registered = std::async(std::launch::async, [this] { return add("F9"); });
  while (registered.wait_for(0ms) != std::future_status::ready) pump(10ms);
  ASSERT_TRUE(registered.get());
  keyboard_->tap({kF9});
  EXPECT_EQ(seen(), press_and_release("F9"));
}

}  // namespace
}  // namespace pelmox::framework
