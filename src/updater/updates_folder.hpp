// The per-user folder of downloaded installers, its lock file, and the start-up clean-up of the
// installers earlier runs left there.
//
// The lock (".lock", flock held through one open descriptor) keeps a clean-up away from an
// installer that an installation of this or another running instance is still writing.
// The folder is only ever used as it is: a symbolic link in its place is refused by both, so
// nothing outside the Studio's own folder is deleted, locked or written.
#pragma once

#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "platform/directory.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace pelmox::updater {

inline constexpr std::string_view kUpdatesFolderUnknownText = "Не удалось определить папку обновлений.";
inline constexpr std::string_view kInstallerPrefix = "pelmox-update-";
inline constexpr std::string_view kInstallerSuffix = ".exe";
inline constexpr std::size_t kInstallerRandomLetters = 6;
inline constexpr std::string_view kLockFileName = ".lock";
inline constexpr int kCleanupAttempts = 30;
inline constexpr std::chrono::seconds kCleanupPause{1};

// <local application data>/local.tessivork.studio/updates; not created here.
framework::Result<std::filesystem::path> updates_dir();

// The updates folder, open, with its ".lock" held; the lock lasts while `lock` does.
struct LockedUpdatesFolder {
  platform::Directory folder;
  platform::FileLock lock;
};

// Opens the folder (a symbolic link in its place is refused, kind rejected), then opens
// (creating when missing, never truncating, never through a link) its ".lock" and takes an
// exclusive flock on it without waiting. Fails with the system's text: kind busy when
// another descriptor holds the lock.
framework::Result<LockedUpdatesFolder> lock_updates_dir(const std::filesystem::path& folder);

// Whether `name` is an installer the clean-up may remove: "pelmox-update-" ... ".exe",
// case counting.
bool is_installer_name(std::string_view name);

// One clean-up attempt (blocking): done when the folder cannot be listed (nothing to clean; a
// link in its place counts as that) or every installer entry went; not done when the lock is
// held elsewhere or a deletion failed. Removes only non-directory entries with an installer
// name, never following a symbolic link.
bool remove_old_installers(const std::filesystem::path& folder);

// Up to 30 attempts a second apart on the blocking pool, until one is done. Reports nothing.
runtime::Task<void> cleanup_updates_task(std::filesystem::path folder,
                                         std::chrono::steady_clock::duration pause = kCleanupPause);

}  // namespace pelmox::updater
