// Random identifiers from the kernel's cryptographic random source: version-4 UUIDs (stop
// events, channel tokens) and short letter-and-digit parts of private file names.
#pragma once

#include "platform/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelmox::platform {

// 16 random bytes written as a version-4 UUID (RFC 4122 variant), hyphenated 8-4-4-4-12,
// lower case, without braces. The version and variant bits of `bytes` are overwritten.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A fresh UUID v4; fails (kind io, the system's error) when the random source gives none.
Result<std::string> random_uuid_v4();

// The letters and digits `random_alphanumeric` draws from: the ASCII ones, nothing else.
inline constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `count` (at most 16) random characters of `kAlphanumeric`. Where the random source gives fewer
// bytes than asked, the rest are "A": callers use it for names they create exclusively and
// try again on a clash.
std::string random_alphanumeric(std::size_t count);

}  // namespace pelmox::platform
