/*
 * Folder handling on Linux through an open descriptor: exclusive non-blocking file locks, a fresh
 * log file, listing, removing and locking entries, and new files with unique random names.
 * Directory keeps a descriptor opened with O_NOFOLLOW, and its entries, remove, lock and
 * create_file calls all resolve names against that descriptor with the *at calls, so they stay in
 * the folder that was opened even if its path is renamed later. NewFile owns its own duplicate of
 * that folder descriptor and its entry name. That lets its destructor unlink the file even after
 * the Directory is gone, unless keep_ is set.
 */
#include "platform/directory.hpp"

#include "platform/files.hpp"
#include "platform/random_id.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace pelmox::platform {
namespace {

// Reads errno, so it must be called before any other system call can overwrite it.
Failure io_failure() { return system_failure(ErrorKind::io, last_system_error()); }

// Opens `name` under `folder` (AT_FDCWD for a path) with `flags` added and locks it.
Result<FileLock> lock_at(int folder, const char* name, int flags) {
  // O_CREAT makes the lock file when it is missing (mode 0644, less the umask). Directory::lock
  // adds O_NOFOLLOW, so a link under that name fails with ELOOP instead of locking the link's
  // target.
  UniqueFd file(::openat(folder, name, O_RDWR | O_CREAT | O_CLOEXEC | flags, 0644));
  if (!file) return io_failure();
  int locked;
  // LOCK_NB makes a lock already held through another open file fail at once with EWOULDBLOCK,
  // which is reported as busy. Only an interrupted call is retried. The lock lasts as long as the
  // FileLock holds the descriptor.
  do {
    locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return system_failure(ErrorKind::busy, last_system_error());
  return FileLock(std::move(file));
}

// Fed from an lstat-style call, so a symbolic link is reported as link, not as the type of what it
// points to.
Directory::EntryType entry_type(mode_t mode) {
  if (S_ISREG(mode)) return Directory::EntryType::file;
  if (S_ISDIR(mode)) return Directory::EntryType::directory;
  if (S_ISLNK(mode)) return Directory::EntryType::link;
  return Directory::EntryType::other;
}

// closedir also closes the descriptor that fdopendir took over.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Result<FileLock> lock_file(const std::filesystem::path& path) { return lock_at(AT_FDCWD, path.c_str(), 0); }

// O_TRUNC empties a log left from before. O_APPEND sends every write to the current end.
Result<UniqueFd> open_fresh_log(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return io_failure();
  return fd;
}

NewFile::NewFile(UniqueFd folder, std::string name, std::filesystem::path path, UniqueFd fd)
    : folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path)), fd_(std::move(fd)) {}

// The moved-from object is left with keep_ true and no folder, so its destructor cannot unlink the
// file this object now owns.
NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      keep_(std::exchange(other.keep_, true)) {}

// The descriptor is closed first. The unlink then goes through folder_, so it hits the same folder
// even if that folder's path has since changed.
NewFile::~NewFile() {
  fd_.reset();
  if (!keep_ && folder_) ::unlinkat(folder_.get(), name_.c_str(), 0);
}

Result<void> NewFile::write_all(std::string_view bytes) const { return platform::write_all(fd_.get(), bytes); }

Result<void> NewFile::read_exactly_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
  return platform::read_exactly_at(fd_.get(), offset, into);
}

// A link as the last part of the path fails with ELOOP and a non-folder fails with ENOTDIR; both
// are reported as rejected, and ENOENT as not_found.
Result<Directory> Directory::open(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const std::error_code error = last_system_error();
    const int code = error.value();
    const ErrorKind kind = code == ENOENT                     ? ErrorKind::not_found
                           : code == ELOOP || code == ENOTDIR ? ErrorKind::rejected
                                                              : ErrorKind::io;
    return system_failure(kind, error);
  }
  return Directory(std::move(fd), path);
}

Result<std::vector<Directory::Entry>> Directory::entries() const {
  // The listing reads a duplicate: the folder's own descriptor keeps its place for the rest.
  UniqueFd copy(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return io_failure();
  // fdopendir takes the descriptor only when it succeeds. Until the release below, a failure still
  // closes the copy through UniqueFd.
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(copy.get()));
  if (!listing) return io_failure();
  copy.release();  // the listing owns it now
  std::vector<Entry> found;
  while (dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry removed between readdir and this stat is skipped, not reported as a failure.
    if (::fstatat(fd_.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    found.push_back({std::string(name), entry_type(info.st_mode)});
  }
  return found;
}

// Flag 0 unlinks files and links only: a folder name fails, and is reported as io.
Result<void> Directory::remove(const std::string& name) const {
  if (::unlinkat(fd_.get(), name.c_str(), 0) == 0) return {};
  const std::error_code error = last_system_error();
  return system_failure(error.value() == ENOENT ? ErrorKind::not_found : ErrorKind::io, error);
}

Result<FileLock> Directory::lock(const std::string& name) const { return lock_at(fd_.get(), name.c_str(), O_NOFOLLOW); }

// Name is prefix, then `letters` random alphanumerics, then suffix: prefix "log-", 6 letters and
// suffix ".txt" give "log-" plus six characters plus ".txt". O_EXCL turns a clash into EEXIST,
// which draws a new name, for up to 100 tries. Any other error returns at once.
Result<NewFile> Directory::create_file(std::string_view prefix, std::size_t letters, std::string_view suffix) const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + random_alphanumeric(letters) + std::string(suffix);
    UniqueFd file(::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file) {
      // NewFile needs its own folder descriptor. If duplicating fails, the failure is captured
      // before unlinkat can change errno, and the empty file just made is removed.
      UniqueFd folder(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
      if (!folder) {
        const Failure failure = io_failure();
        ::unlinkat(fd_.get(), name.c_str(), 0);
        return failure;
      }
      std::filesystem::path path = path_ / name;
      return NewFile(std::move(folder), std::move(name), std::move(path), std::move(file));
    }
    if (errno != EEXIST) return io_failure();
  }
  return system_failure(ErrorKind::io, std::make_error_code(std::errc::file_exists));
}

}  // namespace pelmox::platform
