/*
 * Checks that equal_ignoring_ascii_case folds only ASCII letters: bytes above ASCII are compared
 * as they are, and a trailing space or a missing letter makes the names differ.
 */
#include "platform/ascii.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pelmox::platform;

TEST(Ascii, NamesMatchIgnoringOnlyAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"PELMOX_ENV_FILE", "pelmox_env_file", true},
      {"PELMOX_ENV_FILE", "PELMOX_ENV_FILE ", false},
      {"PELMOX_ENV_FILE", "PELMOX_ENV_FIL", false},
      {"\xc3\xa9", "\xc3\x89", false},
      {"A_B", "a_b", true},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
