// Reading JSON text that comes from outside (a page's call, the scanner's answer): one whole
// value, nothing after it but white space, and nested no deeper than the Studio ever needs.
//
// The depth limit matters because copying or converting a parsed value recurses once per
// level: a hundred thousand levels overflow a thread's stack. The NUL check matters because
// nlohmann's reader takes a NUL byte as the end of its input, so `{"a":1}\0 junk` would read
// as `{"a":1}`; a NUL is never valid in JSON text.
#pragma once

#include "framework/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace pelmox::framework {

// Far deeper than any argument object of a page or document of the scanner.
inline constexpr std::size_t kMaxJsonDepth = 512;

inline constexpr std::string_view kNotJsonText = "not JSON";
inline constexpr std::string_view kTooDeepJsonText = "nested deeper than 512 levels";

// Whether the arrays and objects of `text` nest at most `limit` deep (text inside strings
// does not count). Reads the text once and allocates nothing, so it is safe on any input.
bool nesting_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The whole of `text` as one JSON value. Fails (malformed) with kTooDeepJsonText when it nests
// deeper than kMaxJsonDepth, and with kNotJsonText when it holds a NUL byte, is empty, or is
// not one value followed by nothing but white space.
template <class JsonType>
Result<JsonType> parse_json_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(ErrorKind::malformed, kNotJsonText);
  if (!nesting_within(text)) return fail(ErrorKind::malformed, kTooDeepJsonText);
  JsonType value = JsonType::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(ErrorKind::malformed, kNotJsonText);
  return value;
}

}  // namespace pelmox::framework
