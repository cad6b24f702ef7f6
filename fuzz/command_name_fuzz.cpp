// links: pelmox_framework
// Command names in the address of a call, as the channel decodes them.
// Properties checked: any name, escaped the way the page escapes it (and with every byte escaped,
// in either case of hexadecimal digit), decodes to itself; raw text decodes exactly when every '%'
// begins an escape, to one byte per escape; nothing is read past the end (AddressSanitizer).
#include "framework/command_name.hpp"
#include "fuzz_check.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The page's encodeURIComponent over bytes: the unreserved marks stay, every other byte is
// escaped. With `every_byte`, all of them are.
std::string encode(std::string_view name, bool every_byte, const char* digits) {
  const std::string_view unreserved = "-_.!~*'()";
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       unreserved.find(c) != std::string_view::npos;
    if (plain && !every_byte) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pelmox::framework::percent_decode;
  using pelmox::fuzzing::require;
  // A copy of exactly `size` bytes on the heap, so a read past the end is caught.
  std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
  std::copy(data, data + size, copy.get());
  const std::string_view text(copy.get(), size);

  for (bool every_byte : {false, true}) {
    for (const char* digits : {"0123456789ABCDEF", "0123456789abcdef"}) {
      auto back = percent_decode(encode(text, every_byte, digits));
      require(back.ok(), "an encoded name decodes");
      require(back.value() == text, "an encoded name decodes to itself");
    }
  }

  bool well_formed = true;
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != '%') continue;
    if (size - i < 3 || !is_hex_digit(text[i + 1]) || !is_hex_digit(text[i + 2])) {
      well_formed = false;
      break;
    }
    ++escapes;
    i += 2;
  }
  auto decoded = percent_decode(text);
  require(decoded.ok() == well_formed, "raw text decodes exactly when every '%' begins an escape");
  if (decoded.ok()) require(decoded.value().size() == size - 2 * escapes, "one byte per escape");
  return 0;
}
