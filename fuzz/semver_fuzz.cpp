// links: pelmox_updater
// Version numbers of releases, compared with the program's own.
// Properties checked: the comparison is an order (a version equals itself; swapping the two
// swaps the sign) and agrees with plain integer comparison wherever the three numbers fit in
// 64 bits and there is no pre-release.
#include "fuzz_check.hpp"
#include "updater/semver.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace {

std::optional<std::uint64_t> small_number(const std::string& digits) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::updater;
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t split = text.find('\n');
  const std::string_view first = text.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? text : text.substr(split + 1);
  auto a = parse_semver(first);
  auto b = parse_semver(second);
  if (a) require(compare_semver(*a, *a) == 0, "a version equals itself");
  if (!a || !b) return 0;
  const int ab = compare_semver(*a, *b);
  require(sign(ab) == -sign(compare_semver(*b, *a)), "swapping two versions swaps the order");
  auto a_major = small_number(a->major), a_minor = small_number(a->minor), a_patch = small_number(a->patch);
  auto b_major = small_number(b->major), b_minor = small_number(b->minor), b_patch = small_number(b->patch);
  if (a_major && a_minor && a_patch && b_major && b_minor && b_patch && a->pre_release.empty() &&
      b->pre_release.empty() && a->build.empty() && b->build.empty()) {
    auto left = std::tie(*a_major, *a_minor, *a_patch);
    auto right = std::tie(*b_major, *b_minor, *b_patch);
    const int expected = left < right ? -1 : right < left ? 1 : 0;
    require(sign(ab) == expected, "numbers compare as numbers");
  }
  return 0;
}
