// UTF-8 text from outside (a peer's answer, a child's output): decoded leniently, so that
// bytes that are not text never stop a reader or break a JSON document built from them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmox::framework {

// Decodes UTF-8, replacing each maximal invalid subpart by U+FFFD. The result is well-formed.
std::string decode_utf8_lossy(std::string_view bytes);

// Well-formed UTF-8 (as decode_utf8_lossy gives) as code points, and back.
std::u32string code_points(std::string_view utf8);
void append_utf8(std::string& out, char32_t cp);

// Unicode White_Space, the set a trim of user-visible text removes.
bool is_unicode_space(char32_t cp);

// Well-formed UTF-8 without the Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view utf8);

// How much of the page's own input an error text repeats.
inline constexpr std::size_t kEchoedInputBytes = 64;

// `text` as an error text repeats it: whole when it is at most kEchoedInputBytes long, else its
// first bytes up to that limit (never ending inside a UTF-8 sequence) followed by "…". Any
// other byte, a NUL included, stays as it is.
std::string echoed_input(std::string_view text);

}  // namespace pelmox::framework
