/*
 * Brings up a private X server once per suite, starts GTK on it, then opens the XTEST keyboard
 * client on the same display; teardown frees both in reverse order.
 */
#include "support/x_keyboard_suite.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

namespace pelmox::test {

void XKeyboardSuite::SetUpTestSuite() {
  x_ = new Xvfb();
  ASSERT_TRUE(x_->running());
  ::setenv("DISPLAY", x_->display().c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  keyboard_ = new XKeyboard(x_->display());
  ASSERT_TRUE(keyboard_->connected());
}

void XKeyboardSuite::TearDownTestSuite() {
  delete keyboard_;
  keyboard_ = nullptr;
  delete x_;
  x_ = nullptr;
}

}  // namespace pelmox::test
