/*
 * Runs the update check: it asks the maker's manifest or a GitHub repository for its latest
 * release record, compares the record's tag with this build's version and picks the installer and
 * checksum assets. In run_update_check, the repository read from PELMOX_UPDATE_REPO chooses the
 * address through release_address, and the body is collected under kReleaseBodyLimit.
 * read_github_release, is_newer_release, choose_installer_asset, find_checksums_asset and
 * validate_download_url then run in turn. Only when every step passes is the result stored as the
 * updater's pending update, under its lock, and returned as JSON.
 */
#include "updater/release_check.hpp"

#include "platform/ascii.hpp"
#include "updater/checksums.hpp"
#include "updater/download_url_policy.hpp"
#include "updater/installer_choice.hpp"
#include "updater/semver.hpp"

#include <algorithm>
#include <cstdlib>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;
using Json = nlohmann::json;

// A member that must be a string, or may also be null / missing.
bool read_string(const Json& object, const char* key, bool required, std::optional<std::string>& out) {
  auto it = object.find(key);
  // A missing or null member leaves `out` untouched and passes only when optional. Any present
  // non-string fails, so a number for "body" rejects the whole record.
  if (it == object.end() || it->is_null()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<Asset> read_asset(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Asset asset;
  std::optional<std::string> name, url;
  if (!read_string(value, "name", true, name) || !read_string(value, "browser_download_url", true, url) ||
      !read_string(value, "digest", false, asset.digest)) {
    return std::nullopt;
  }
  auto size = value.find("size");
  if (size == value.end() || !size->is_number_integer()) return std::nullopt;
  // Either integer representation is accepted as long as the value is not negative; a float such
  // as 12.0 is already refused by the integer test above.
  if (size->is_number_unsigned()) {
    asset.size = size->get<std::uint64_t>();
  } else if (size->get<std::int64_t>() >= 0) {
    asset.size = static_cast<std::uint64_t>(size->get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  // The address is parsed here so every stored asset carries a ParsedUrl. An unparseable address
  // drops the asset and, through the caller, the whole release.
  auto parsed = parse_absolute_url(*url);
  if (!parsed) return std::nullopt;
  asset.name = std::move(*name);
  asset.browser_download_url = std::move(*parsed);
  return asset;
}

bool is_repository_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool is_repository_part(std::string_view part) {
  // "." and ".." are refused along with any other character outside the set, since release_address
  // splices the repository text into the API path.
  return !part.empty() && part != "." && part != ".." && std::all_of(part.begin(), part.end(), is_repository_char);
}

}  // namespace

std::string_view current_version() { return PELMOX_VERSION; }

std::optional<GitHubRelease> read_github_release(std::string_view text) {
  // A NUL is never part of JSON text, and nlohmann would stop reading at it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // With exceptions turned off, a parse error yields a discarded value instead of throwing.
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  GitHubRelease release;
  std::optional<std::string> tag;
  if (!read_string(document, "tag_name", true, tag) || !read_string(document, "body", false, release.body) ||
      !read_string(document, "published_at", false, release.published_at)) {
    return std::nullopt;
  }
  release.tag_name = std::move(*tag);
  auto assets = document.find("assets");
  if (assets == document.end() || !assets->is_array()) return std::nullopt;
  for (const auto& value : *assets) {
    auto asset = read_asset(value);
    // One unreadable asset rejects the whole release, so an installer is never chosen from a
    // partly read list.
    if (!asset) return std::nullopt;
    release.assets.push_back(std::move(*asset));
  }
  return release;
}

framework::Result<std::optional<std::string>> read_update_repo(const std::optional<std::string>& value) {
  // A value that is not UTF-8 is treated as unset rather than as an error, which selects the
  // maker's manifest.
  if (!value || !is_valid_utf8(*value)) return std::optional<std::string>();
  std::string_view text = platform::trim_ascii(*value);
  if (text.empty()) return std::optional<std::string>();
  auto slash = text.find('/');
  // Only the first slash splits, so "owner/sub/repo" fails because its second part holds a slash,
  // while " owner/repo " passes as "owner/repo".
  if (slash == std::string_view::npos || !is_repository_part(text.substr(0, slash)) ||
      !is_repository_part(text.substr(slash + 1))) {
    return fail(ErrorKind::invalid_input, kBadRepositoryText);
  }
  return std::optional<std::string>(text);
}

framework::Result<std::optional<std::string>> update_repo_from_env() {
  const char* value = std::getenv(std::string(kRepositoryVariable).c_str());
  return read_update_repo(value ? std::optional<std::string>(value) : std::nullopt);
}

framework::Result<bool> is_newer_release(std::string_view tag, std::string_view current) {
  // Only one lower-case "v" is dropped: "v1.2.0" against "1.1.9" gives true, while "V1.2.0" fails
  // as no version.
  if (tag.starts_with('v')) tag.remove_prefix(1);
  auto theirs = parse_semver(tag);
  if (!theirs) return fail(ErrorKind::malformed, kBadVersionText);
  auto ours = parse_semver(current);
  // If our own version fails to parse, the failure is reported as internal, not as a malformed
  // release.
  if (!ours) return fail(ErrorKind::internal, kBadVersionText);
  return compare_semver(*theirs, *ours) > 0;
}

std::string release_address(const std::optional<std::string>& repository) {
  const auto& hosts = update_hosts();
  if (!repository) return "https://" + hosts.download + "/downloads/latest.json";
  // The repository is spliced in exactly as read_update_repo accepted it: one owner/repository
  // pair of restricted characters.
  return "https://" + hosts.github_api + "/repos/" + repository.value() + "/releases/latest";
}

nlohmann::ordered_json release_info_json(const ReleaseInfo& release) {
  nlohmann::ordered_json json;
  json["tag"] = release.tag;
  json["notes"] = release.notes;
  // A missing date is written as JSON null, so the key stays present.
  json["published_at"] = release.published_at ? nlohmann::ordered_json(*release.published_at) : nullptr;
  return json;
}

nlohmann::ordered_json update_check_result_json(const std::optional<ReleaseInfo>& release) {
  nlohmann::ordered_json json;
  json["current_version"] = std::string(current_version());
  json["release"] = release ? release_info_json(*release) : nlohmann::ordered_json(nullptr);
  return json;
}

runtime::Task<framework::Result<nlohmann::ordered_json>> run_update_check(UpdaterState& updater,
                                                                          const UpdateTransport& transport) {
  // Held across the network waits: a second check, or an installation copying the pending
  // update, waits for this one's result.
  auto pending = co_await updater.pending.lock();

  // A malformed PELMOX_UPDATE_REPO ends the check before any request is made.
  auto repository = update_repo_from_env();
  if (!repository) co_return repository.failure();
  auto client = update_http_client(transport);
  if (!client) co_return client.failure();

  UpdateRequest request;
  request.url = release_address(repository.value());
  request.total_timeout = kCheckTimeout;
  // repository.value() is itself optional. When it is set, the check runs in GitHub mode and asks
  // for GitHub's JSON media type; otherwise the manifest request asks caches not to serve a stored
  // copy.
  if (repository.value()) {
    request.headers.emplace_back("Accept", "application/vnd.github+json");
  } else {
    request.headers.emplace_back("Cache-Control", "no-cache");
  }
  std::string body;
  UpdateReceiver receiver;
  receiver.on_head = [](const UpdateHead& head) -> framework::Result<void> {
    // Failing in on_head stops the transfer before the body; the status is still examined below
    // from outcome->head.
    if (head.status >= 400 && head.status <= 599) return fail(ErrorKind::rejected, "status");  // body not needed
    return {};
  };
  receiver.on_body = [&body](std::span<const std::uint8_t> piece) -> framework::Result<void> {
    // The size is checked before appending, so the body never grows past 4 MiB; an oversize answer
    // fails as unreadable.
    if (body.size() + piece.size() > kReleaseBodyLimit) return fail(ErrorKind::malformed, kUnreadableReleaseText);
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return {};
  };
  const UpdateHttpClient& http = *client.value();
  // The lambda captures request, receiver and body by reference; these stay alive because this
  // coroutine waits here for the result.
  UpdateOutcome outcome = co_await runtime::blocking([&] { return http.get(request, receiver); });

  if (!outcome) co_return fail(ErrorKind::unavailable, kUnreachableText);
  const int status = outcome->head.status;
  std::optional<PendingUpdate> found;
  // A 404 counts as no release published: `found` stays empty, the pending update is cleared and
  // the result's release is null.
  if (status != 404) {
    if (status >= 400 && status <= 599) {
      // The address asked for, even when a redirect led elsewhere.
      co_return fail(ErrorKind::rejected,
                     std::string(kCheckRejectedPrefix) + status_failure_description(status, request.url) + ").");
    }
    // Without a received body there is no record to read, and the check fails as unreadable.
    if (!outcome->body) co_return fail(ErrorKind::malformed, kUnreadableReleaseText);
    auto release = read_github_release(body);
    if (!release) co_return fail(ErrorKind::malformed, kUnreadableReleaseText);
    auto newer = is_newer_release(release->tag_name, current_version());
    if (!newer) co_return newer.failure();
    if (newer.value()) {
      auto installer = choose_installer_asset(release->assets, own_architecture());
      if (!installer) co_return fail(ErrorKind::not_found, kNoInstallerText);
      auto checksums = find_checksums_asset(release->assets);
      // Both addresses are checked in the mode the record was fetched in. A manifest release
      // therefore cannot point at GitHub, and a repository release cannot point at the maker's
      // host.
      if (auto valid = validate_download_url(installer->browser_download_url, repository.value()); !valid) {
        co_return valid.failure();
      }
      // A release without a checksum list is still accepted; only an address that is present is
      // checked.
      if (checksums) {
        if (auto valid = validate_download_url(checksums->browser_download_url, repository.value()); !valid) {
          co_return valid.failure();
        }
      }
      // A missing body becomes empty notes.
      found = PendingUpdate{ReleaseInfo{release->tag_name, release->body.value_or(""), release->published_at},
                            std::move(*installer), std::move(checksums)};
    }
  }
  *pending = std::move(found);
  // The pending update is replaced only after every step has passed, so a failed check leaves the
  // previous one in place; an up-to-date or 404 answer clears it.
  co_return update_check_result_json(*pending ? std::optional<ReleaseInfo>((*pending)->release) : std::nullopt);
}

}  // namespace pelmox::updater
