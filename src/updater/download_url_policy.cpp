/*
 * Decides which addresses the updater may download from and follow redirects to.
 * parse_absolute_url reads a text with libcurl's URL API into a ParsedUrl, with the scheme and
 * host lower-cased and the path kept as written. validate_download_url and update_redirect_policy
 * then judge such ParsedUrls against the UpdateHosts that update_hosts builds once from build
 * settings. The helpers decode only percent-escaped dots and look for dot segments, so an escaped
 * ".." is judged like a literal one.
 */
#include "updater/download_url_policy.hpp"

#include "http/curl_handles.hpp"
#include "platform/ascii.hpp"

#include <curl/curl.h>

#include <memory>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;
using platform::ascii_lower;
using platform::ascii_lowered;

using http::CurlText;
using http::UniqueCurlUrl;

// Wraps the string libcurl hands out in CurlText so it is released on return. A failed or null
// lookup gives nothing, which parse_absolute_url treats as no usable address.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
  CurlText owned(raw);
  return std::string(owned.get());
}

// The path with "%2e" / "%2E" read as the dot they stand for; nothing else is decoded.
std::string with_dots_decoded(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Example: "/downloads/%2E%2e/x" becomes "/downloads/../x", while "%2f" and any other escape
    // are copied unchanged.
    if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '2' && ascii_lower(path[i + 2]) == 'e') {
      out.push_back('.');
      i += 2;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  // Running to i == size closes the last segment, so a trailing ".." with no slash after it is
  // also found.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      auto segment = path.substr(start, i - start);
      if (segment == "." || segment == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

framework::Failure bad_url() { return fail(ErrorKind::rejected, kBadDownloadUrlText); }

}  // namespace

const UpdateHosts& update_hosts() {
  // The function-local static is built once, on the first call, with thread-safe initialisation.
  // Lower-casing here lets every comparison use plain equality against the already lower-cased
  // ParsedUrl host.
  static const UpdateHosts hosts{
      ascii_lowered(PELMOX_UPDATE_DOWNLOAD_HOST),
      ascii_lowered(PELMOX_UPDATE_GITHUB_WEB_HOST),
      ascii_lowered(PELMOX_UPDATE_GITHUB_API_HOST),
      {ascii_lowered(PELMOX_UPDATE_GITHUB_DOWNLOAD_HOST_1), ascii_lowered(PELMOX_UPDATE_GITHUB_DOWNLOAD_HOST_2),
       ascii_lowered(PELMOX_UPDATE_GITHUB_DOWNLOAD_HOST_3)},
  };
  return hosts;
}

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  // libcurl stops reading at a NUL byte; such a text is no address.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  UniqueCurlUrl url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so the https rule is decided by the callers.
  // CURLU_PATH_AS_IS keeps ".." segments unfolded so they stay visible to the path checks.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto path = url_part(url.get(), CURLUPART_PATH);
  auto whole = url_part(url.get(), CURLUPART_URL);
  // A text that parses but lacks any of the four parts, or whose host is empty, gives nothing.
  if (!scheme || !host || host->empty() || !path || !whole) return std::nullopt;
  return ParsedUrl{std::move(*whole), ascii_lowered(*scheme), ascii_lowered(*host), std::move(*path)};
}

framework::Result<void> validate_download_url(const ParsedUrl& address, const std::optional<std::string>& repository,
                                              const UpdateHosts& hosts) {
  if (address.scheme != "https") return bad_url();
  const std::string path = with_dots_decoded(address.path);
  if (!repository) {
    if (address.host != hosts.download) return bad_url();
    // In manifest mode any ".." substring is refused, even inside a file name such as "a..b.exe";
    // this is stricter than the segment test used for repositories.
    if (!path.starts_with("/downloads/") || path.find("..") != std::string::npos) return bad_url();
    return {};
  }
  if (address.host != hosts.github_web) return bad_url();
  // Both sides are lower-cased, so "/Owner/Repo/releases/download/" matches the repository
  // "owner/repo".
  if (!ascii_lowered(path).starts_with("/" + ascii_lowered(*repository) + "/releases/download/")) return bad_url();
  if (has_dot_segment(path)) return bad_url();
  return {};
}

framework::Result<void> update_redirect_policy(const ParsedUrl& next, const std::vector<std::string>& visited,
                                               const UpdateHosts& hosts) {
  auto refuse = [] { return fail(ErrorKind::rejected, kUnexpectedRedirectText); };
  // With five addresses already in `visited` the next hop is refused; four still allow one more.
  if (visited.size() > 4) return refuse();
  if (next.scheme != "https") return refuse();
  // The API host is not in this list, so a redirect to it is refused.
  const bool known = next.host == hosts.download || next.host == hosts.github_web ||
                     next.host == hosts.github_release_downloads[0] || next.host == hosts.github_release_downloads[1] ||
                     next.host == hosts.github_release_downloads[2];
  if (!known) return refuse();
  return {};
}

}  // namespace pelmox::updater
