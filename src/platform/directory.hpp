// A folder held open by its descriptor, and the files made and locked inside it. Every
// operation goes through the folder's own descriptor, so it lands in the very folder that was
// opened even when a path on the way is swapped for a link meanwhile; the folder itself, and
// every name inside it, is taken as it is, never followed through a symbolic link.
#pragma once

#include "platform/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::platform {

// An exclusive lock on an open file (flock): held while this lives or until unlock(); it
// excludes every other open of the file, in this process as in others.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  bool held() const { return fd_.valid(); }
  void unlock() { fd_.reset(); }

 private:
  UniqueFd fd_;
};

// Opens `path` (reading and writing, created when missing, never truncated) and locks it
// without waiting. Fails with the system's error: kind io when the file cannot be opened,
// busy when it cannot be locked (held elsewhere, or the lock failed).
Result<FileLock> lock_file(const std::filesystem::path& path);

// Opens `path` for writing at its end, created when missing and emptied first.
Result<UniqueFd> open_fresh_log(const std::filesystem::path& path);

// A file that this process created in a Directory: removed when dropped, unless kept.
class NewFile {
 public:
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  const std::filesystem::path& path() const { return path_; }
  Result<void> write_all(std::string_view bytes) const;
  Result<void> read_exactly_at(std::uint64_t offset, std::span<std::uint8_t> into) const;
  // Closes the file; it stays on disk until dropped.
  void close() { fd_.reset(); }
  // Leaves the file on disk for good.
  void keep() { keep_ = true; }

 private:
  friend class Directory;
  NewFile(UniqueFd folder, std::string name, std::filesystem::path path, UniqueFd fd);

  UniqueFd folder_;
  std::string name_;
  std::filesystem::path path_;
  UniqueFd fd_;
  bool keep_ = false;
};

class Directory {
 public:
  enum class EntryType { file, directory, link, other };
  struct Entry {
    std::string name;
    EntryType type;  // of the entry itself, a link not followed
  };

  // Opens the folder `path`. Fails with the system's error: kind not_found when it is not
  // there, rejected when it is a symbolic link or not a folder, io otherwise.
  static Result<Directory> open(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }

  // The folder's entries in the system's order, without "." and ".."; an entry that is gone
  // or cannot be examined by the time it is looked at is left out.
  Result<std::vector<Entry>> entries() const;

  // Removes the entry `name` (not a folder). Kind not_found when it is already gone.
  Result<void> remove(const std::string& name) const;

  // lock_file for the entry `name`; a symbolic link in its place is refused (kind io).
  Result<FileLock> lock(const std::string& name) const;

  // A new file named `prefix`, `letters` random ASCII letters and digits, `suffix`, open for
  // reading and writing. A name that is taken is never reused: another one is drawn.
  Result<NewFile> create_file(std::string_view prefix, std::size_t letters, std::string_view suffix) const;

 private:
  Directory(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;
};

}  // namespace pelmox::platform
