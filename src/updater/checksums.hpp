// Reading a SHA256SUMS.txt list: which checksum it gives for one file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::updater {

// The checksum the list `text` (UTF-8) gives for `file_name`, as 64 small hex digits, or
// nothing. Leading byte-order marks are dropped; lines end at a line feed (a carriage return
// before it belongs to the line end); on each line the checksum is everything before the first
// Unicode white space and the name everything after it with surrounding white space and one
// leading "*" removed. The first line whose name equals `file_name` byte for byte and whose
// checksum is 64 hex digits wins; a matching line with a malformed checksum is passed over.
std::optional<std::string> find_installer_checksum(std::string_view text, std::string_view file_name);

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace pelmox::updater
