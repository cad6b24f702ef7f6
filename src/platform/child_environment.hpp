// The one rule for a child's environment: an inherited environment with some variables set.
// Names are matched and sorted without regard to ASCII letter case, as the system where names
// are case-insensitive needs, so every child sees one variable of each name and the same block
// on every system.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pelmox::platform {

using EnvironmentVariable = std::pair<std::string, std::string>;

// `base` ("NAME=value" entries) without any variable named like one of `variables` (in any
// ASCII letter case), then `variables` in their order, the whole list stably sorted by the
// names with ASCII a-z raised (byte by byte, a prefix first), as "NAME=value". An entry of
// `base` without "=" is not a variable and is skipped.
std::vector<std::string> child_environment(const std::vector<std::string>& base,
                                           const std::vector<EnvironmentVariable>& variables);

}  // namespace pelmox::platform
