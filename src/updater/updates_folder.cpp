#include "updater/updates_folder.hpp"

#include "platform/folders.hpp"
#include "updater/checksums.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

framework::Result<std::filesystem::path> updates_dir() {
  auto local = platform::app_local_data_dir();
  if (!local) return fail(ErrorKind::not_found, kUpdatesFolderUnknownText);
  return *local / "updates";
}

framework::Result<platform::UniqueFd> lock_updates_dir(const std::filesystem::path& folder) {
  platform::UniqueFd file(::open((folder / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!file) return fail(ErrorKind::io, std::strerror(errno));
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    return fail(error == EWOULDBLOCK ? ErrorKind::busy : ErrorKind::io, std::strerror(error));
  }
  return file;
}

bool is_installer_name(std::string_view name) {
  return name.starts_with(kInstallerPrefix) && name.ends_with(kInstallerSuffix);
}

bool remove_old_installers(const std::filesystem::path& folder) {
  platform::UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return true;  // no folder: nothing to clean
  auto lock = lock_updates_dir(folder);
  if (!lock) return false;

  // The listing reads a duplicate, so the folder's own descriptor stays for the deletions.
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(::fcntl(folder_fd.get(), F_DUPFD_CLOEXEC, 0)));
  if (!listing) return false;
  bool done = true;
  while (dirent* entry = ::readdir(listing.get())) {
    std::string_view name(entry->d_name);
    if (!is_valid_utf8(name) || !is_installer_name(name)) continue;
    // The entry itself, never what a link points to.
    struct stat info;
    if (::fstatat(folder_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) continue;
    if (::unlinkat(folder_fd.get(), entry->d_name, 0) != 0 && errno != ENOENT) done = false;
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
    if (done || attempt == kCleanupAttempts) co_return;
    co_await runtime::sleep_for(pause);
  }
}

}  // namespace pelmox::updater
