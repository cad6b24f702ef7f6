// Letter case of ASCII text: protocol names (HTTP headers, schemes, media types, environment
// variable names) compare without regard to A-Z versus a-z, and every other byte, UTF-8
// included, stays as it is. Independent of the locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace pelmox::platform {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with A-Z lowered (raised); every other byte unchanged.
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}
inline std::string ascii_raised(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
  return out;
}

// Same length and the same bytes once A-Z are lowered.
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// ASCII white space: what isspace() takes in the C locale.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
// What surrounds the parts of a received HTTP header line: space, tab and the line end.
inline constexpr std::string_view kHeaderLineBlanks = " \t\r\n";

// `text` without the bytes of `blanks` at either end.
constexpr std::string_view trim_ascii(std::string_view text, std::string_view blanks = kAsciiSpace) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace pelmox::platform
