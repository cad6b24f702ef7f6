/*
 * Finds the per-user config, data and cache folders by the XDG base directory rules, the
 * application folders beneath them, and the path of the running program.
 */
#include "platform/folders.hpp"

#include <cstdlib>

namespace pelmox::platform {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else $HOME/<fallback>.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  // An empty or relative value is ignored and the HOME fallback is used instead.
  if (const char* value = std::getenv(variable); value && *value) {
    std::filesystem::path path(value);
    if (path.is_absolute()) return path;
  }
  // HOME must be absolute too: with the variable unset and HOME=/home/u, config resolves to
  // /home/u/.config. Otherwise there is no folder.
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::filesystem::path path(home);
    if (path.is_absolute()) return path / fallback;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> joined(std::optional<std::filesystem::path> base, std::string_view identifier) {
  // An empty identifier gives no folder, so an application folder is never the base folder itself.
  if (!base || identifier.empty()) return std::nullopt;
  return *base / std::filesystem::path(identifier);
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> app_config_dir(std::string_view identifier) {
  return joined(user_config_dir(), identifier);
}
std::optional<std::filesystem::path> app_local_data_dir(std::string_view identifier) {
  return joined(user_data_dir(), identifier);
}
std::optional<std::filesystem::path> app_cache_dir(std::string_view identifier) {
  return joined(user_cache_dir(), identifier);
}

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  // The kernel's link to the running executable, read as an absolute path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error);
  return path;
}

}  // namespace pelmox::platform
