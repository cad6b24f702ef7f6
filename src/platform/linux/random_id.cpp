/*
 * Turns kernel random bytes into identifiers: fill_random loops over getrandom, random_uuid_v4
 * fails unless all 16 bytes arrive, and random_alphanumeric uses whatever bytes came.
 */
#include "platform/random_id.hpp"

#include "platform/hex.hpp"

#include <sys/random.h>

#include <cerrno>
#include <span>

namespace pelmox::platform {
namespace {

// Fills `bytes` from getrandom; the count of bytes it got.
std::size_t fill_random(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // An interrupted call is retried; any other error or a zero return ends the loop with a
    // partial count.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // For example, byte 0xAB becomes 0x4B, and on the next line byte 0xFF becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 split the 16 bytes into groups of 4, 2, 2, 2 and 6.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    append_hex(text, bytes[i]);
  }
  return text;
}

Result<std::string> random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (fill_random(bytes) != bytes.size()) return system_failure(ErrorKind::io, last_system_error());
  return format_uuid_v4(bytes);
}

std::string random_alphanumeric(std::size_t count) {
  std::array<std::uint8_t, 16> random{};
  // Unfilled bytes stay zero from the initializer, and index 0 of kAlphanumeric is 'A'; a count
  // above 16 is cut to 16.
  fill_random(std::span(random).first(std::min(count, random.size())));
  std::string text;
  for (std::size_t i = 0; i < count && i < random.size(); ++i) {
    text.push_back(kAlphanumeric[random[i] % kAlphanumeric.size()]);
  }
  return text;
}

}  // namespace pelmox::platform
