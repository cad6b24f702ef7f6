/*
 * Parses and orders semantic version strings. parse_semver splits off build metadata at the first
 * "+" and then a pre-release at the first "-", checks for three numeric parts and reads the
 * identifier lists. compare_semver orders two parsed versions field by field. Numbers are kept as
 * digit strings and compared by length and then by digits, so values of any size compare without
 * overflow.
 */
#include "updater/semver.hpp"

#include <algorithm>

namespace pelmox::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A numeric part: digits only, no leading zero unless it is "0".
bool is_number(std::string_view s) { return all_digits(s) && (s.size() == 1 || s.front() != '0'); }

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  // An empty text or a doubled dot gives an empty part, which the callers reject: "1..2" yields
  // "1", "" and "2".
  for (;;) {
    auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

// Identifiers of a pre-release (numeric ones without leading zeros) or of build metadata.
bool read_identifiers(std::string_view text, bool pre_release, std::vector<std::string>& out) {
  for (auto part : split_dots(text)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    // Pre-release numbers may not have leading zeros, so "rc.01" fails while "rc.0" and the build
    // identifier "001" pass.
    if (pre_release && all_digits(part) && !is_number(part)) return false;
    out.emplace_back(part);
  }
  return true;
}

// Two numbers written without leading zeros: the longer is greater, else digit by digit.
int compare_numbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // When the lengths are equal, text order is numeric order: "19" < "20". "100" beats "99" on
  // length alone.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_identifier(std::string_view a, std::string_view b) {
  bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    // Build identifiers may carry leading zeros; they do not change the number.
    auto strip = [](std::string_view s) {
      while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
      return s;
    };
    return compare_numbers(strip(a), strip(b));
  }
  if (a_num != b_num) return a_num ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
  int c = a.compare(b);                       // ASCII order
  return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int c = compare_identifier(a[i], b[i])) return c;
  }
  if (a.size() == b.size()) return 0;
  // Example: "alpha" ranks below "alpha.1" once all shared identifiers are equal.
  return a.size() < b.size() ? -1 : 1;  // a larger set of identifiers ranks higher
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;
  // The "+" is cut first, so a dash inside build metadata stays there: "1.0.0-rc+b-1" gives the
  // pre-release "rc" and the build "b-1".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // Only the first dash splits, so "1.0.0-alpha-1" keeps "alpha-1" as one identifier.
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto numbers = split_dots(core);
  if (numbers.size() != 3 || !std::all_of(numbers.begin(), numbers.end(), is_number)) return std::nullopt;
  version.major = numbers[0];
  version.minor = numbers[1];
  version.patch = numbers[2];
  if (has_pre && !read_identifiers(pre, true, version.pre_release)) return std::nullopt;
  if (has_build && !read_identifiers(build, false, version.build)) return std::nullopt;
  return version;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  // A version without a pre-release ranks above the same version with one: 1.0.0 > 1.0.0-rc.1.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  if (int c = compare_lists(a.pre_release, b.pre_release)) return c;
  // When everything else is equal, a version with build metadata ranks above one without, and
  // build lists compare the same way pre-release lists do.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_lists(a.build, b.build);
}

}  // namespace pelmox::updater
