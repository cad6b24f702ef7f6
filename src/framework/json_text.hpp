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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// JSON text in the form WebKit carries to a page cheapest: as it is, or with every character
// beyond ASCII written as a \u escape (a surrogate pair beyond U+FFFF), whichever is smaller
// there. WebKit holds a string of only ASCII at a byte a character and any other at two, and a
// message over about 4 KB costs a shared-memory mapping of its own: a 2.4 KiB document with a
// few Cyrillic names took 0.75 ms a round trip at the bare message's floor, the same in ASCII
// 0.25 ms. A Russian log stays as it is, since six bytes an escape would make it larger. The
// value is the same either way; bytes that are not UTF-8 become U+FFFD when escaped.
std::string json_for_page(std::string_view text);

class JsonText;

// One member of a JSON object as object_members finds it: its name as the text means it
// (escapes decoded), and its name and value exactly as written, views into that JsonText.
struct JsonMember {
  std::string name;
  std::string_view written_name;  // with its quotes
  std::string_view value;
};

// An object of members taken from object_members (their text must still be alive), in the
// order given.
JsonText object_text(const std::vector<JsonMember>& members);

// A JSON text that passed the rules of parse_json_text, made compact: the white space between
// tokens (and a leading byte-order mark) is dropped, every string and number keeps its bytes.
// A command that hands on a document it does not need to look into answers with it as it
// stands, instead of building a tree and writing it out again.
class JsonText {
 public:
  // Fails exactly where parse_json_text fails.
  static Result<JsonText> read(std::string_view text);
  // A value of our own, written compactly (text that is not UTF-8 is replaced, never lost).
  template <class JsonType>
  static JsonText write(const JsonType& value) {
    return JsonText(value.dump(-1, ' ', false, JsonType::error_handler_t::replace));
  }

  const std::string& text() const& { return text_; }
  std::string text() && { return std::move(text_); }

 private:
  friend JsonText object_text(const std::vector<JsonMember>& members);
  explicit JsonText(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The members of the top-level object of `text`, in their written order (a repeated name
// appears each time); nothing when the value is not an object.
std::optional<std::vector<JsonMember>> object_members(const JsonText& text);

}  // namespace pelmox::framework
