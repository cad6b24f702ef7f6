// A command's name as it travels in the address of a call: the page percent-encodes it
// (`plugin:app|version` arrives as `plugin%3Aapp%7Cversion`), the channel decodes it before the
// name is compared.
#pragma once

#include "framework/result.hpp"

#include <string>
#include <string_view>

namespace pelmox::framework {

inline constexpr std::string_view kMalformedCommandNameText =
    "the command name holds a '%' that is not followed by two hexadecimal digits";

// `text` with every escape (a '%' and two hexadecimal digits, either case) replaced by its
// byte; every other byte stays as it is. Fails (malformed) on a '%' that does not begin an
// escape: the page's encoding never writes one, so such an address was not made by our page.
Result<std::string> percent_decode(std::string_view text);

}  // namespace pelmox::framework
