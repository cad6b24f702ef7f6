// Bytes as lower-case hexadecimal text, two digits a byte (digests, identifiers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelmox::platform {

inline void append_hex(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

inline std::string to_hex(const unsigned char* bytes, std::size_t count) {
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) append_hex(text, bytes[i]);
  return text;
}

}  // namespace pelmox::platform
