// The per-user folders of the application, each joined with the application's identifier
// ("local.tessivork.studio"). On Linux they follow the XDG base directories: configuration
// under $XDG_CONFIG_HOME (default ~/.config), data under $XDG_DATA_HOME (~/.local/share),
// cache under $XDG_CACHE_HOME (~/.cache). Nothing here creates a folder.
#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelmox::platform {

inline constexpr std::string_view kAppIdentifier = "local.tessivork.studio";

// The roaming configuration folder of the application (holds hotkeys.json).
std::optional<std::filesystem::path> app_config_dir(std::string_view identifier = kAppIdentifier);
// The local data folder of the application (holds the updates folder and the web view's data).
std::optional<std::filesystem::path> app_local_data_dir(std::string_view identifier = kAppIdentifier);
// The cache folder of the application.
std::optional<std::filesystem::path> app_cache_dir(std::string_view identifier = kAppIdentifier);

// The base folders themselves, without the identifier; absent when neither the variable
// (absolute) nor $HOME (absolute) gives one.
std::optional<std::filesystem::path> user_config_dir();
std::optional<std::filesystem::path> user_data_dir();
std::optional<std::filesystem::path> user_cache_dir();

// The running program's own file, links resolved (/proc/self/exe on Linux); a failure carries
// the system's message.
Result<std::filesystem::path> executable_path();

}  // namespace pelmox::platform
