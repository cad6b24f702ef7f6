// A test suite on an X server of its own: GTK connects to it once for the suite, and a second
// client presses keys through XTEST as a user's keyboard would, or holds a key as another
// program would. For the global-shortcut and hotkey tests.
#pragma once

#include "support/gui_session.hpp"
#include "support/x_keyboard.hpp"

#include <gtest/gtest.h>

namespace pelmox::test {

class XKeyboardSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static inline Xvfb* x_ = nullptr;
  static inline XKeyboard* keyboard_ = nullptr;
};

}  // namespace pelmox::test
