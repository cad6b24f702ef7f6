#include "framework/command_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmox::framework {
namespace {

TEST(PercentDecode, EscapesBecomeTheirBytesAndEverythingElseStays) {
  struct Row {
    std::string address;
    std::string name;
  };
  const Row rows[] = {
      {"stop_backend", "stop_backend"},
      {"plugin%3Aapp%7Cversion", "plugin:app|version"},  // as the page sends a built-in
      {"plugin%3aapp%7cversion", "plugin:app|version"},  // either case of hexadecimal digit
      {"%2525", "%25"},                                  // decoded once, not again
      {"a%00b", std::string("a\0b", 3)},
      {"%FF%fe", "\xff\xfe"},
      {"%D1%81%D0%BA%D0%B0%D0%BD", "скан"},
      {"a+b", "a+b"},  // a plus is not a space in a path
      {"ech%6F", "echo"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    auto name = percent_decode(row.address);
    ASSERT_TRUE(name.ok()) << name.error();
    EXPECT_EQ(name.value(), row.name);
  }
}

// A '%' that does not begin a whole escape was once kept as it stood; it is refused, and the
// reading never goes past the end of the text.
TEST(PercentDecode, MalformedEscapesAreRefused) {
  using namespace std::string_view_literals;
  const std::string_view addresses[] = {"%"sv,   "echo%"sv, "echo%6"sv,         "%6"sv,   "%zz"sv,
                                        "%g0"sv, "%0g"sv,   "ech%%6F"sv,        "% 20"sv, "%-1"sv,
                                        "%+1"sv, "%0x"sv,   "stop_backend%2"sv, "%\0\0"sv};
  for (std::string_view address : addresses) {
    SCOPED_TRACE(address);
    auto name = percent_decode(address);
    ASSERT_FALSE(name.ok());
    EXPECT_EQ(name.kind(), ErrorKind::malformed);
    EXPECT_EQ(name.error(), kMalformedCommandNameText);
  }
  // The text ends right after an escape's first digit: nothing past it is read.
  const std::string stored = "ab%4142";
  EXPECT_FALSE(percent_decode(std::string_view(stored).substr(0, 4)).ok());
}

}  // namespace
}  // namespace pelmox::framework
