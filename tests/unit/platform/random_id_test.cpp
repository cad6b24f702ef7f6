/*
 * Checks that format_uuid_v4 lays out 16 given bytes as a lower-case, hyphenated version-4 UUID,
 * and that random_uuid_v4 yields distinct values of that shape.
 */
#include "platform/random_id.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace pelmox::platform;

// Byte 6 gets 4 as its high nibble (0x06 becomes 0x46, 0xFF becomes 0x4F). Byte 8 gets 10 as its
// top two bits (0x08 becomes 0x88, 0xFF becomes 0xBF).
TEST(Uuid, FormatsVersionFourLowerCaseHyphenated) {
  struct Case {
    std::array<std::uint8_t, 16> bytes;
    const char* text;
  } cases[] = {
      {{}, "00000000-0000-4000-8000-000000000000"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
       "00010203-0405-4607-8809-0a0b0c0d0e0f"},
      {{0xDE, 0xAD, 0xBE, 0xEF, 0xCA, 0xFE, 0x1B, 0xAD, 0x5E, 0xED, 0xF0, 0x0D, 0xAB, 0xCD, 0xEF, 0x12},
       "deadbeef-cafe-4bad-9eed-f00dabcdef12"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_uuid_v4(c.bytes), c.text);
}

TEST(Uuid, RandomOnesDifferAndHaveTheShape) {
  auto a = random_uuid_v4();
  auto b = random_uuid_v4();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_NE(a.value(), b.value());
  // The 4 fixes the version, and [89ab] are the only first digits the variant bits allow.
  std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(a.value(), shape)) << a.value();
}
