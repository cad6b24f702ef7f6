// Semantic Versioning 2.0.0: reading a version text and ordering two versions. Our own reader:
// numeric parts of any length compare by their digits, so no identifier can overflow.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::updater {

struct SemVer {
  // Major, minor and patch as their decimal digits, without leading zeros ("0" for zero).
  std::string major, minor, patch;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"
};

// The version `text` names, or nothing when it is not exactly one: three numbers without
// leading zeros, an optional pre-release and optional build metadata, no white space.
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` ranks below, equal to or above `b`: major, minor and patch
// as numbers, a pre-release below the same version without one, pre-releases by the standard's
// precedence rules, then build metadata (present ranks above absent; two are compared like
// pre-release identifiers).
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace pelmox::updater
