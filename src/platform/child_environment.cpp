/*
 * Builds a child's environment block from the inherited entries and the caller's variables, then
 * sorts the result by upper-cased name.
 */
#include "platform/child_environment.hpp"

#include "platform/ascii.hpp"

#include <algorithm>
#include <string_view>

namespace pelmox::platform {

std::vector<std::string> child_environment(const std::vector<std::string>& base,
                                           const std::vector<EnvironmentVariable>& variables) {
  auto set_here = [&](std::string_view name) {
    return std::any_of(variables.begin(), variables.end(),
                       [&](const EnvironmentVariable& v) { return equal_ignoring_ascii_case(name, v.first); });
  };
  std::vector<EnvironmentVariable> merged;
  merged.reserve(base.size() + variables.size());
  for (const auto& entry : base) {
    auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string name = entry.substr(0, equals);
    // Inherited names are matched in any letter case, so an inherited "Path=x" is dropped when
    // `variables` sets "PATH".
    if (set_here(name)) continue;
    // An entry that starts with "=" reaches this line with an empty name and is kept.
    merged.emplace_back(std::move(name), entry.substr(equals + 1));
  }
  // The caller's variables keep their order, duplicates included; the stable sort leaves equal
  // keys in this order.
  merged.insert(merged.end(), variables.begin(), variables.end());

  // std::string compares its bytes as unsigned char, a prefix before a longer key.
  std::vector<std::pair<std::string, const EnvironmentVariable*>> keyed;
  keyed.reserve(merged.size());
  // These pointers into merged stay valid because merged is not changed after this point.
  for (const auto& variable : merged) keyed.emplace_back(ascii_raised(variable.first), &variable);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<std::string> block;
  block.reserve(keyed.size());
  for (const auto& [key, variable] : keyed) block.push_back(variable->first + "=" + variable->second);
  return block;
}

}  // namespace pelmox::platform
