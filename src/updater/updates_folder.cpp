/*
 * Finds the per-user updates folder, locks it, and clears installers that earlier runs left there.
 * lock_updates_dir returns the open folder together with its held lock file, so the lock lasts as
 * long as the returned value. remove_old_installers takes that same lock before deleting anything,
 * so it never removes an installer while another holder of the lock is writing it.
 * cleanup_updates_task runs remove_old_installers on the blocking pool and retries after each
 * pause until an attempt reports done or the attempts run out.
 */
#include "updater/updates_folder.hpp"

#include "platform/folders.hpp"
#include "updater/checksums.hpp"

#include <string>
#include <utility>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;

}  // namespace

framework::Result<std::filesystem::path> updates_dir() {
  auto local = platform::app_local_data_dir();
  if (!local) return fail(ErrorKind::not_found, kUpdatesFolderUnknownText);
  return *local / "updates";
}

framework::Result<LockedUpdatesFolder> lock_updates_dir(const std::filesystem::path& folder) {
  auto opened = platform::Directory::open(folder);
  if (!opened) return opened.failure();
  auto lock = opened->lock(std::string(kLockFileName));
  if (!lock) return lock.failure();
  return LockedUpdatesFolder{std::move(opened.value()), std::move(lock.value())};
}

bool is_installer_name(std::string_view name) {
  return name.starts_with(kInstallerPrefix) && name.ends_with(kInstallerSuffix);
}

bool remove_old_installers(const std::filesystem::path& folder) {
  // No folder, or a link in its place, which is not ours to clean: nothing to do.
  auto opened = platform::Directory::open(folder);
  if (!opened) return true;
  auto lock = opened->lock(std::string(kLockFileName));
  // A lock held elsewhere, or one that cannot be taken, means not done, so the task tries again
  // later.
  if (!lock) return false;
  auto entries = opened->entries();
  if (!entries) return false;
  bool done = true;
  for (const auto& entry : entries.value()) {
    if (!is_valid_utf8(entry.name) || !is_installer_name(entry.name)) continue;
    // The entry itself, never what a link points to.
    using Type = platform::Directory::EntryType;
    if (entry.type == Type::directory || entry.type == Type::link) continue;
    auto removed = opened->remove(entry.name);
    // An entry that is already gone counts as removed. Any other failure marks the attempt not
    // done, but the loop still goes on to the remaining entries.
    if (!removed && removed.kind() != ErrorKind::not_found) done = false;
  }
  return done;
}

runtime::Task<void> cleanup_updates_task(std::filesystem::path folder, std::chrono::steady_clock::duration pause) {
  for (int attempt = 1; attempt <= kCleanupAttempts; ++attempt) {
    bool done = false;
    try {
      done = co_await runtime::blocking([&] { return remove_old_installers(folder); });
    } catch (...) {
      co_return;  // the attempt did not complete
    }
    // The last attempt returns without pausing, so 30 attempts wait through at most 29 pauses.
    if (done || attempt == kCleanupAttempts) co_return;
    co_await runtime::sleep_for(pause);
  }
}

}  // namespace pelmox::updater
