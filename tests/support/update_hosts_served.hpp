// The host names the fake release server (support/release_server.hpp) answers for in the
// updater's tests: every host of this build's update settings. Header-only: the support library
// has no Studio code.
#pragma once

#include "updater/download_url_policy.hpp"

#include <string>
#include <vector>

namespace pelmox::testing {

// The update hosts, then `others` (names the updater must refuse to go to).
inline std::vector<std::string> update_hosts_served(const std::vector<std::string>& others = {}) {
  const auto& hosts = updater::update_hosts();
  std::vector<std::string> names{hosts.download, hosts.github_web, hosts.github_api};
  names.insert(names.end(), hosts.github_release_downloads.begin(), hosts.github_release_downloads.end());
  names.insert(names.end(), others.begin(), others.end());
  return names;
}

}  // namespace pelmox::testing
