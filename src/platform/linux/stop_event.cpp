#include "platform/stop_event.hpp"

#include "platform/random_id.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

namespace pelmox::platform {

namespace {

// A folder owned by us and closed to everybody else; a symbolic link never counts.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::filesystem::path temporary_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

// A Studio that was killed leaves its event behind. An event is ours to remove when it is a
// FIFO of ours under our prefix, untouched for a minute (never one a launch is setting up
// right now), and nobody holds it open: opening it for writing without waiting then fails
// with ENXIO, since a living Studio keeps its own events open for reading and writing.
void remove_abandoned_events(const std::filesystem::path& folder) {
  constexpr std::string_view kPrefix = "Pelmox-";
  constexpr time_t kMinimumAge = 60;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  const time_t now = ::time(nullptr);
  while (dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISFIFO(info.st_mode) || info.st_uid != ::geteuid() || now - info.st_mtime < kMinimumAge) continue;
    int probe = ::openat(::dirfd(listing), entry->d_name, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (probe >= 0) {
      ::close(probe);
      continue;
    }
    if (errno == ENXIO) ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace

Result<std::filesystem::path> private_runtime_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    if (is_private_folder(xdg)) return std::filesystem::path(xdg);
  }
  std::filesystem::path folder = temporary_base() / ("pelmox-" + std::to_string(::geteuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_failure(ErrorKind::io, last_system_error());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return system_failure(ErrorKind::io, last_system_error());
  // Somebody else's folder (or a link) under our name: refuse rather than put a FIFO there.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return system_failure(ErrorKind::rejected, std::make_error_code(std::errc::permission_denied));
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return system_failure(ErrorKind::io, last_system_error());
  }
  return folder;
}

Result<StopEvent> StopEvent::create() {
  auto folder = private_runtime_folder();
  if (!folder) return folder.failure();
  remove_abandoned_events(folder.value());
  auto uuid = random_uuid_v4();
  if (!uuid) return uuid.failure();
  std::string name = (folder.value() / ("Pelmox-" + uuid.value())).string();
  if (::mkfifo(name.c_str(), 0600) != 0) return system_failure(ErrorKind::io, last_system_error());
  // Read-write: opening never waits for a peer, and the byte we write stays in the FIFO
  // for whoever looks, until we remove it.
  UniqueFd fd(::open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    auto failure = system_failure(ErrorKind::io, last_system_error());
    ::unlink(name.c_str());
    return failure;
  }
  return StopEvent(std::move(fd), std::move(name));
}

StopEvent::StopEvent(StopEvent&& other) noexcept : fd_(std::move(other.fd_)), name_(std::exchange(other.name_, {})) {}

StopEvent& StopEvent::operator=(StopEvent&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::move(other.fd_);
    name_ = std::exchange(other.name_, {});
  }
  return *this;
}

Result<void> StopEvent::signal() {
  if (!fd_) return fail(ErrorKind::internal, "the stop event is closed");
  if (is_signalled()) return {};
  const char byte = 1;
  ssize_t written;
  do {
    written = ::write(fd_.get(), &byte, 1);
  } while (written < 0 && errno == EINTR);
  if (written != 1) return system_failure(ErrorKind::io, last_system_error());
  return {};
}

bool StopEvent::is_signalled() const {
  if (!fd_) return false;
  pollfd entry{fd_.get(), POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

void StopEvent::close() {
  if (!name_.empty()) ::unlink(name_.c_str());
  name_.clear();
  fd_.reset();
}

}  // namespace pelmox::platform
