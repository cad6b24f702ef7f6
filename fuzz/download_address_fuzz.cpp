// links: pelmox_updater
// Download addresses that a release names, and the redirects that follow them.
// Properties checked: an address that is allowed is https on one of the update hosts, and its
// path holds no ".." segment (the one that climbs out of the allowed folder), whether written
// plainly or with percent escapes.
#include "fuzz_check.hpp"
#include "updater/download_url_policy.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The path with %2e/%2E read as dots, split at "/": whether a segment is "..".
bool climbs_up(std::string_view path) {
  std::string plain;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
      plain += '.';
      i += 2;
    } else {
      plain += path[i];
    }
  }
  std::size_t start = 0;
  while (start <= plain.size()) {
    std::size_t end = plain.find('/', start);
    if (end == std::string::npos) end = plain.size();
    const std::string_view segment(plain.data() + start, end - start);
    if (segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::updater;
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto address = parse_absolute_url(text);
  if (!address) return 0;
  const UpdateHosts& hosts = update_hosts();
  for (const std::optional<std::string>& repository :
       {std::optional<std::string>(), std::optional<std::string>("owner/repo")}) {
    if (!validate_download_url(*address, repository)) continue;
    require(address->scheme == "https", "downloads are https");
    require(address->host == hosts.download || address->host == hosts.github_web, "downloads come from an update host");
    require(!climbs_up(address->path), "a download path does not climb out of its folder");
  }
  if (update_redirect_policy(*address, {"https://" + hosts.download + "/downloads/latest.json"})) {
    require(address->scheme == "https", "redirects are https");
  }
  return 0;
}
