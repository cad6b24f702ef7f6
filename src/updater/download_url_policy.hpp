// Where the updater may download from and be redirected to, and the reading of an address.
// Pure decisions; the host names are settings of the build.
#pragma once

#include "framework/result.hpp"
#include "updater/updater_state.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::updater {

inline constexpr std::string_view kBadDownloadUrlText = "В релизе указана недопустимая ссылка для скачивания.";
inline constexpr std::string_view kUnexpectedRedirectText = "unexpected update download redirect";

// The hosts the updater talks to, all lower-case.
struct UpdateHosts {
  std::string download;  // the maker's download host: the release manifest and its files
  std::string github_web;
  std::string github_api;
  std::array<std::string, 3> github_release_downloads;  // where GitHub redirects release files
};

// The hosts of this build (PELMOX_UPDATE_* CMake settings).
const UpdateHosts& update_hosts();

// An absolute address as the URL reader normalises it: scheme and host in small letters, the
// path kept in its percent-encoded form without folding dot segments. Nothing for a text that
// is not an absolute URL with a host.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// Whether the release may send us to `address` for a download. Manifest mode (no repository):
// https on the maker's host under "/downloads/" without ".." anywhere. Repository mode: https
// on GitHub's web host under "/<owner/repository>/releases/download/" in any letter case. In
// both, a dot segment spelt with percent escapes ("%2e%2e") counts as one, so it cannot slip
// past the path rules to a server that decodes it.
framework::Result<void> validate_download_url(const ParsedUrl& address, const std::optional<std::string>& repository,
                                              const UpdateHosts& hosts = update_hosts());

// The redirect rule of every update request, asked before each hop: follow only while at most
// four addresses were visited (the first included), only to https and only to one of the five
// download hosts (the maker's, GitHub's web host and its three release-download hosts).
framework::Result<void> update_redirect_policy(const ParsedUrl& next, const std::vector<std::string>& visited,
                                               const UpdateHosts& hosts = update_hosts());

}  // namespace pelmox::updater
