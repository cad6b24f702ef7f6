#include "api/answer_rules.hpp"

#include <algorithm>
#include <cstdint>

namespace pelmox::api {
namespace {

bool is_header_byte(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); }

bool is_visible_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return is_header_byte(static_cast<unsigned char>(c)); });
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim_ascii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes well-formed UTF-8 (as produced by decode_utf8_lossy) into code points.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_success_status(int status) { return status >= 200 && status <= 299; }

std::optional<std::string_view> status_text(int status) {
  if (is_success_status(status)) return std::nullopt;
  switch (status) {
    case 400: return kStatusBadRequest;
    case 403: return kStatusForbidden;
    case 404: return kStatusNotFound;
    case 409: return kStatusConflict;
    case 503: return kStatusUnavailable;
    default: return kStatusFailed;
  }
}

bool is_json_content_type(std::optional<std::string_view> content_type) {
  if (!content_type || !is_visible_header(*content_type)) return false;
  std::string_view essence = content_type->substr(0, content_type->find(';'));
  essence = trim_ascii(essence);
  std::string lower;
  lower.reserve(essence.size());
  for (char c : essence) lower.push_back(ascii_lower(c));
  return lower == "application/json" || (lower.size() >= 5 && lower.ends_with("+json"));
}

std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // The accepted range of the second byte depends on the first (no overlongs, no
    // surrogates, nothing above U+10FFFF); later bytes are 80..BF.
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < static_cast<size_t>(length) && i + k < n; ++k) {
      const unsigned char c = at(i + k);
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
    }
    if (k == static_cast<size_t>(length)) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(kReplacement);  // one replacement for the maximal invalid subpart
    }
    i += k;
  }
  return out;
}

std::optional<std::string> shown_error_body(std::string_view body) {
  const std::u32string text = code_points(decode_utf8_lossy(body));
  size_t first = 0, last = text.size();
  while (first < last && is_unicode_space(text[first])) ++first;
  while (last > first && is_unicode_space(text[last - 1])) --last;
  const size_t count = last - first;
  if (count == 0 || count > 240 || text[first] == U'<') return std::nullopt;
  std::string trimmed;
  for (size_t i = first; i < last; ++i) append_utf8(trimmed, text[i]);
  std::string lower = trimmed;
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  if (lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos) return std::nullopt;
  return trimmed;
}

std::string_view fixed_error_text(int status) {
  switch (status) {
    case 400: return kStatusBadRequest;
    case 409: return kStatusConflict;
    case 503: return kStatusUnavailable;
    default: return kStatusFailed;
  }
}

bool is_expected_image_type(std::optional<std::string_view> content_type, std::string_view mime) {
  return content_type && is_visible_header(*content_type) && *content_type == mime;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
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
