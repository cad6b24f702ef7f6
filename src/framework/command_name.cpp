/*
 * Turns a page's percent-encoded command name back into bytes and words the answer for an unknown
 * name. percent_decode walks the text once, copying plain bytes and turning each escape into one
 * byte through hex_value.
 */
#include "framework/command_name.hpp"

#include "framework/utf8.hpp"

#include <algorithm>

namespace pelmox::framework {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string unknown_command_text(std::string_view name) { return "Command " + echoed_input(name) + " not found"; }

Result<std::string> percent_decode(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  // The limit is checked before each byte is added, so the result stops at max_bytes + 1 bytes.
  for (std::size_t i = 0; i < text.size() && out.size() <= max_bytes; ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // With i at the '%', fewer than three bytes left means a cut-short escape: in "ab%4", 4 − 2 =
    // 2.
    if (text.size() - i < 3) return fail(ErrorKind::malformed, kMalformedCommandNameText);
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return fail(ErrorKind::malformed, kMalformedCommandNameText);
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace pelmox::framework
