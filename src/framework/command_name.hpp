// A command's name as it travels in the address of a call: the page percent-encodes it
// (`plugin:app|version` arrives as `plugin%3Aapp%7Cversion`), the channel decodes it before the
// name is compared.
#pragma once

#include "framework/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmox::framework {

inline constexpr std::string_view kMalformedCommandNameText =
    "the command name holds a '%' that is not followed by two hexadecimal digits";

// The longest command name the channel reads; the longest name of any table is 40 bytes. A
// longer one is answered as unknown without being read further.
inline constexpr std::size_t kMaxCommandNameBytes = 256;

// "Command {} not found", the name cut as an echo of the page's input (echoed_input).
std::string unknown_command_text(std::string_view name);

// `text` with every escape (a '%' and two hexadecimal digits, either case) replaced by its
// byte; every other byte stays as it is. Fails (malformed) on a '%' that does not begin an
// escape: the page's encoding never writes one, so such an address was not made by our page.
// Decoding stops once the result is longer than `max_bytes` (the rest is neither decoded nor
// checked), so a name too long to be a command costs no more than the limit.
Result<std::string> percent_decode(std::string_view text, std::size_t max_bytes = std::string_view::npos);

}  // namespace pelmox::framework
