/*
 * Finds the checksum a SHA256SUMS-style list gives for one file name. find_installer_checksum
 * first checks the whole text with is_valid_utf8, which lets the helpers here decode code points
 * without bounds checks. It then cuts the text into lines and splits each line at its first
 * Unicode white space with code_point_at. It trims the name with leading_space and
 * trim_trailing_space, and uses is_hex and a length test to decide whether a matching entry's
 * checksum can be used.
 */
#include "updater/checksums.hpp"

#include "framework/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace pelmox::updater {
namespace {

using framework::is_unicode_space;

// The code point at the start of `text` and its length in bytes; the text is valid UTF-8.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text) {
  // Reads 1 to 4 bytes, chosen by the lead byte's range, without checking the length or the
  // continuation bytes, so callers must pass validated text. Example: E2 82 AC gives (0x2 << 12) |
  // (0x02 << 6) | 0x2C = U+20AC with length 3.
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i]) & 0x3F); };
  if (b0 < 0xE0) return {(static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1), 2};
  if (b0 < 0xF0) return {(static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2), 3};
  return {(static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), 4};
}

// Length in bytes of the white space at the start of `text` (0 when none).
std::size_t leading_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto [c, length] = code_point_at(text.substr(at));
    if (!is_unicode_space(c)) break;
    at += length;
  }
  return at;
}

std::string_view trim_trailing_space(std::string_view text) {
  // Walk forward, remembering where the last non-space code point ended.
  std::size_t end = 0, at = 0;
  while (at < text.size()) {
    auto [c, length] = code_point_at(text.substr(at));
    at += length;
    // `end` moves only past non-space code points, so trailing spaces of any byte length are cut
    // while inner spaces stay; an all-space text gives an empty view.
    if (!is_unicode_space(c)) end = at;
  }
  return text.substr(0, end);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    char32_t min;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, min = 0x10000;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    auto [c, _] = code_point_at(bytes.substr(i));
    // The minimum catches overlong three- and four-byte forms such as E0 80 80, which decodes to
    // 0, below 0x800. The upper bound catches F4 90 80 80, which decodes to 0x110000.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> find_installer_checksum(std::string_view text, std::string_view file_name) {
  // Validating first is what makes code_point_at safe on every later line; invalid text gives no
  // checksum at all rather than a partial search.
  if (!is_valid_utf8(text)) return std::nullopt;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  while (!text.empty()) {
    auto feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
    // Only a carriage return just before a line feed is dropped; a last line without a line feed
    // keeps its bytes as they are.
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    // The checksum runs to the first white space; a line without any is no entry.
    std::size_t at = 0, space_length = 0;
    while (at < line.size()) {
      auto [c, length] = code_point_at(line.substr(at));
      if (is_unicode_space(c)) {
        space_length = length;
        break;
      }
      at += length;
    }
    // A line that starts with a space gets an empty checksum here and is passed over later by the
    // length test.
    if (space_length == 0) continue;
    std::string_view checksum = line.substr(0, at);
    std::string_view name = line.substr(at + space_length);
    name.remove_prefix(leading_space(name));
    // For "ABC…  *pelmox-setup.exe", the first space splits off the checksum and the second is
    // removed as leading space. The single leading "*" goes next, leaving "pelmox-setup.exe".
    if (name.starts_with('*')) name.remove_prefix(1);
    name = trim_trailing_space(name);

    if (name != file_name) continue;
    // The name is compared before the checksum, so a malformed checksum on a matching line falls
    // through to later lines instead of ending the search.
    if (checksum.size() != 64 || !std::all_of(checksum.begin(), checksum.end(), is_hex)) continue;
    std::string found(checksum);
    for (char& c : found) {
      // Upper-case digits are folded so the caller gets 64 lower-case hex digits to compare with
      // its own hash.
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace pelmox::updater
