// The release check: read the latest release record from the maker's manifest or from a GitHub
// repository, compare its version with ours, pick its installer and checksum list, check their
// addresses and keep the result as the pending update.
#pragma once

#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "updater/update_http_client.hpp"
#include "updater/updater_state.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::updater {

inline constexpr std::string_view kRepositoryVariable = "PELMOX_UPDATE_REPO";
inline constexpr std::string_view kBadRepositoryText = "Укажите PELMOX_UPDATE_REPO в формате владелец/репозиторий.";
inline constexpr std::string_view kUnreachableText = "Не удалось связаться с сервером обновлений.";
inline constexpr std::string_view kCheckRejectedPrefix = "Сервер отклонил проверку обновлений (";
inline constexpr std::string_view kUnreadableReleaseText = "Не удалось прочитать сведения о релизе.";
inline constexpr std::string_view kBadVersionText = "В релизе GitHub указан неверный номер версии.";
inline constexpr std::string_view kNoInstallerText = "Для этой версии Windows в релизе пока нет установщика.";

inline constexpr std::chrono::seconds kCheckTimeout{20};
// A release record is a few kilobytes; a larger answer is not one.
inline constexpr std::size_t kReleaseBodyLimit = std::size_t{4} * 1024 * 1024;

// This build's version ("0.3.1").
std::string_view current_version();

// One release record as the update source sends it.
struct GitHubRelease {
  std::string tag_name;
  std::optional<std::string> body;
  std::optional<std::string> published_at;
  std::vector<Asset> assets;
};

// The record in `text`, or nothing when it is not one JSON object with a string tag_name and an
// assets array whose every asset has a string name, an unsigned 64-bit size and an absolute
// browser_download_url (body, published_at and digest: string, null or missing). Other keys
// are ignored.
std::optional<GitHubRelease> read_github_release(std::string_view text);

// The repository that PELMOX_UPDATE_REPO names (`value`: the variable's bytes, nothing when it
// is not set): nothing when unset, not UTF-8 or blank; the trimmed owner/repository text when
// both parts are non-empty, neither is "." or "..", and both hold only ASCII letters, digits,
// "-", "." and "_"; otherwise kBadRepositoryText.
framework::Result<std::optional<std::string>> read_update_repo(const std::optional<std::string>& value);
// The same for this process's environment, read now.
framework::Result<std::optional<std::string>> update_repo_from_env();

// Whether `tag` (one leading small "v" allowed) names a newer version than `current`;
// kBadVersionText when it is no semantic version.
framework::Result<bool> is_newer_release(std::string_view tag, std::string_view current);

// Where the release record is asked for: the maker's manifest, or the repository's latest release.
std::string release_address(const std::optional<std::string>& repository);

// {"tag", "notes", "published_at"} and {"current_version", "release"}, members in this order.
nlohmann::ordered_json release_info_json(const ReleaseInfo& release);
nlohmann::ordered_json update_check_result_json(const std::optional<ReleaseInfo>& release);

// The whole check over `transport` (tests pass their own; the command the default). Holds the
// pending lock from start to end; a failure leaves the pending update as it was.
runtime::Task<framework::Result<nlohmann::ordered_json>> run_update_check(UpdaterState& updater,
                                                                          const UpdateTransport& transport);

}  // namespace pelmox::updater
