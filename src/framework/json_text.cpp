#include "framework/json_text.hpp"

#include "framework/utf8.hpp"
#include "platform/hex.hpp"

#include <algorithm>

namespace pelmox::framework {

namespace {

// One UTF-16 unit as a JSON escape: \u and four hexadecimal digits.
void append_escape(std::string& out, char32_t unit) {
  out += "\\u";
  // The high byte is written before the low byte so the four digits read in order; only units
  // below 0x10000 reach here.
  platform::append_hex(out, static_cast<std::uint8_t>(unit >> 8));
  platform::append_hex(out, static_cast<std::uint8_t>(unit & 0xFF));
}

}  // namespace

std::string json_for_page(std::string_view text) {
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // Text of pure ASCII is already in its cheapest form and is returned unchanged.
  if (std::all_of(text.begin(), text.end(), is_ascii)) return std::string(text);
  const std::u32string characters = code_points(decode_utf8_lossy(text));
  std::size_t units = 0;    // UTF-16 units: two bytes each in WebKit
  std::size_t escaped = 0;  // bytes of the escaped form, one a character
  for (char32_t cp : characters) {
    units += cp < 0x10000 ? 1 : 2;
    escaped += cp < 0x80 ? 1 : cp < 0x10000 ? 6 : 12;
  }
  // Once any character is beyond ASCII the raw form costs two bytes a unit, while the escaped form
  // is all ASCII at one byte each. For example, "abcdeñ" gives 6 units and 11 escaped bytes; 11 <
  // 12, so it is escaped. "abcñ" gives 9 against 8, so it is returned as it is.
  if (escaped >= 2 * units) return std::string(text);
  std::string out;
  out.reserve(escaped);
  for (char32_t cp : characters) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      append_escape(out, cp);
    } else {
      // Beyond U+FFFF the point becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
      // gives a high unit of 0xD800+0x3D = 0xD83D and a low unit of 0xDC00+0x200 = 0xDE00.
      append_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  // Tracks a backslash inside a string so that the next character, a quote included, cannot end
  // the string.
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Returns at the first bracket past the limit, so deep input is rejected without reading the
      // rest.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closing bracket at depth zero is ignored rather than wrapping the unsigned counter;
      // mismatched brackets are left to the full parser.
      --depth;
    }
  }
  return true;
}

}  // namespace pelmox::framework

namespace pelmox::framework {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One past the closing quote of the string whose opening quote is at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
  // Skips the character after each backslash, so an escaped quote does not end the string; an
  // unterminated string runs to the end of the text.
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return text.size();
}

// One past the end of the value that starts at `at`, in compact text that is valid JSON.
std::size_t value_end(std::string_view text, std::size_t at) {
  std::size_t depth = 0;
  std::size_t i = at;
  // Relies on compact text: a scalar ends at the next comma or closing bracket, because no white
  // space can follow it. The do-while takes at least one step, so a scalar at depth zero ends
  // after its own scan.
  do {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
    } else if (c == '{' || c == '[') {
      ++depth;
      ++i;
    } else if (c == '}' || c == ']') {
      --depth;
      ++i;
    } else if (c == ',' || c == ':') {
      ++i;
    } else {  // a number, true, false or null: up to the next delimiter
      ++i;
      while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    }
  } while (depth > 0 && i < text.size());
  return i;
}

std::string compact(std::string_view text) {
  // The byte-order mark is removed first so it is not copied as three non-space bytes.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Strings are copied byte for byte, so any white space inside them survives.
    if (text[i] == '"') {
      const std::size_t end = string_end(text, i);
      out.append(text.substr(i, end - i));
      i = end;
    } else {
      if (!is_json_space(text[i])) out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

std::string member_name(std::string_view written) {
  // Without a backslash the name is just the text between its quotes; otherwise nlohmann decodes
  // the escapes.
  if (written.find('\\') == std::string_view::npos) return std::string(written.substr(1, written.size() - 2));
  return nlohmann::json::parse(written).get<std::string>();  // valid: it came from a JsonText
}

}  // namespace

Result<JsonText> JsonText::read(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(ErrorKind::malformed, kNotJsonText);
  if (!nesting_within(text)) return fail(ErrorKind::malformed, kTooDeepJsonText);
  // Checked without building a tree: nothing here needs one.
  if (!nlohmann::json::accept(text)) return fail(ErrorKind::malformed, kNotJsonText);
  // compact runs only on text that was already accepted, and object_members and value_end depend
  // on both the validity and the compact form.
  return JsonText(compact(text));
}

std::optional<std::vector<JsonMember>> object_members(const JsonText& json) {
  const std::string_view text = json.text();
  if (text.empty() || text.front() != '{') return std::nullopt;
  std::vector<JsonMember> members;
  std::size_t i = 1;
  // text[1] always exists here, since valid compact text that starts with '{' is at least "{}".
  if (text[i] == '}') return members;
  for (;;) {
    JsonMember member;
    const std::size_t name_end = string_end(text, i);
    member.written_name = text.substr(i, name_end - i);
    member.name = member_name(member.written_name);
    // name_end + 1 skips the colon, because compact text leaves nothing between a name and its
    // colon.
    const std::size_t value_start = name_end + 1;  // after the colon
    member.value = text.substr(value_start, value_end(text, value_start) - value_start);
    i = value_start + member.value.size();
    members.push_back(std::move(member));
    // Each value is followed either by the '}' that ends the object or by a comma before the next
    // name.
    if (text[i] == '}') return members;
    ++i;  // the comma
  }
}

JsonText object_text(const std::vector<JsonMember>& members) {
  std::size_t size = 2;
  // Each member adds its name and value plus a colon and a comma; the 2 for the braces leaves a
  // byte spare, since the last member has no comma.
  for (const JsonMember& member : members) size += member.written_name.size() + member.value.size() + 2;
  std::string text;
  text.reserve(size);
  text.push_back('{');
  for (const JsonMember& member : members) {
    // A comma goes before every member except the first, which is found by the text still holding
    // only '{'.
    if (text.size() > 1) text.push_back(',');
    text.append(member.written_name);
    text.push_back(':');
    text.append(member.value);
  }
  text.push_back('}');
  return JsonText(std::move(text));
}

}  // namespace pelmox::framework
