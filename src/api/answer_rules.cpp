/*
 * Turns the scanner's answers into decisions for the Studio: status codes become fixed user texts,
 * content-type headers are checked before a body is read as JSON or a picture, error bodies are
 * filtered before they may be shown, and bytes are Base64-encoded. Every function is a pure check
 * of its arguments. The two header checks first run is_visible_header, so a header holding a
 * control byte or a non-ASCII byte is refused before any comparison.
 */
#include "api/answer_rules.hpp"

#include "framework/utf8.hpp"
#include "platform/ascii.hpp"

#include <algorithm>
#include <cstdint>

namespace pelmox::api {
namespace {

using framework::append_utf8;
using framework::code_points;
using framework::is_unicode_space;
using platform::ascii_lowered;
using platform::trim_ascii;

// Accepts a tab and printable ASCII 0x20..0x7e only; other control bytes and every byte of 0x80 or
// above are refused.
bool is_header_byte(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); }

bool is_visible_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return is_header_byte(static_cast<unsigned char>(c)); });
}

}  // namespace

bool is_success_status(int status) { return status >= 200 && status <= 299; }

std::optional<std::string_view> status_text(int status) {
  if (is_success_status(status)) return std::nullopt;
  switch (status) {
    case 400:
      return kStatusBadRequest;
    case 403:
      return kStatusForbidden;
    case 404:
      return kStatusNotFound;
    case 409:
      return kStatusConflict;
    case 503:
      return kStatusUnavailable;
    default:
      return kStatusFailed;
  }
}

bool is_json_content_type(std::optional<std::string_view> content_type) {
  if (!content_type || !is_visible_header(*content_type)) return false;
  // Cuts at the first ";" (without one, npos keeps the whole value); for example
  // "Application/JSON; charset=utf-8" is cut, trimmed and lowered to "application/json".
  std::string_view essence = content_type->substr(0, content_type->find(';'));
  essence = trim_ascii(essence);
  const std::string lower = ascii_lowered(essence);
  return lower == "application/json" || (lower.size() >= 5 && lower.ends_with("+json"));
}

std::optional<std::string> shown_error_body(std::string_view body) {
  // Working in code points makes the trimming, the 240 limit and the "<" test count characters,
  // not bytes.
  const std::u32string text = code_points(decode_utf8_lossy(body));
  size_t first = 0, last = text.size();
  while (first < last && is_unicode_space(text[first])) ++first;
  while (last > first && is_unicode_space(text[last - 1])) --last;
  const size_t count = last - first;
  // An empty or all-space body gives nothing, as does a trimmed text that opens with "<".
  if (count == 0 || count > 240 || text[first] == U'<') return std::nullopt;
  std::string trimmed;
  for (size_t i = first; i < last; ++i) append_utf8(trimmed, text[i]);
  // ascii_lowered lowers ASCII only, which is enough to find "<HTML" or "<!DocType".
  const std::string lower = ascii_lowered(trimmed);
  if (lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos) return std::nullopt;
  return trimmed;
}

// Unlike status_text, 403 and 404 get no text of their own here; they, 502 and every other status
// fall to kStatusFailed.
std::string_view fixed_error_text(int status) {
  switch (status) {
    case 400:
      return kStatusBadRequest;
    case 409:
      return kStatusConflict;
    case 503:
      return kStatusUnavailable;
    default:
      return kStatusFailed;
  }
}

bool is_expected_image_type(std::optional<std::string_view> content_type, std::string_view mime) {
  return content_type && is_visible_header(*content_type) && *content_type == mime;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  // Each full group packs three bytes into 24 bits and emits four 6-bit indices, high bits first.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  // One byte left gives two characters and "==": "M" is 0x4D<<16, indices 19 and 16, so "TQ==";
  // two bytes left give three characters and "=".
  if (rest == 1) {
    const std::uint32_t v = at(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

}  // namespace pelmox::api
