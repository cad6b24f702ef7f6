#include "platform/atomic_file.hpp"

#include "platform/files.hpp"
#include "platform/random_id.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace pelmox::platform {
namespace {

// The part that makes a temporary name the Studio's own, and the random part after it.
constexpr std::string_view kTemporaryMarker = ".pelmox-tmp-";
constexpr std::size_t kRandomLength = 6;
// Names are drawn again on a clash; a folder this full of them is broken.
constexpr int kNameAttempts = 100;

std::string temporary_prefix(std::string_view target_name) {
  std::string prefix = ".";
  prefix.append(target_name).append(kTemporaryMarker);
  return prefix;
}

std::string fresh_temporary_name(const std::filesystem::path& folder, const std::string& prefix) {
  return (folder / (prefix + random_alphanumeric(kRandomLength))).string();
}

// Gives `from` the name `to` unless `to` exists: 0, EEXIST when it does, or another errno.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The bytes in a file of the folder that has a temporary name, flushed, created with `mode`
// (less the process's mask). The file is written unnamed where that is asked for and the file
// system allows it, and named only once complete; otherwise it is created under its temporary
// name and written there.
Result<void> write_named_temporary(const std::filesystem::path& folder, const std::string& prefix,
                                   std::string_view bytes, TemporaryFile how, mode_t mode, std::string& temporary) {
  UniqueFd file;
  if (how == TemporaryFile::unnamed_where_possible) {
    file.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  }
  const bool unnamed = file.valid();
  for (int attempt = 0; !unnamed && !file && attempt < kNameAttempts; ++attempt) {
    temporary = fresh_temporary_name(folder, prefix);
    file.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file && errno != EEXIST) return system_failure(ErrorKind::io, last_system_error());
  }
  if (!file) return system_failure(ErrorKind::io, std::make_error_code(std::errc::file_exists));

  Result<void> written = write_all(file.get(), bytes);
  if (written && ::fsync(file.get()) != 0) written = system_failure(ErrorKind::io, last_system_error());
  if (!written || !unnamed) {
    if (!written && !unnamed) ::unlink(temporary.c_str());
    return written;
  }
  const std::string descriptor = "/proc/self/fd/" + std::to_string(file.get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = fresh_temporary_name(folder, prefix);
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != EEXIST) return system_failure(ErrorKind::io, last_system_error());
  }
  return system_failure(ErrorKind::io, std::make_error_code(std::errc::file_exists));
}

}  // namespace

bool is_temporary_name_of(std::string_view name, std::string_view target_name) {
  const std::string prefix = temporary_prefix(target_name);
  if (name.size() != prefix.size() + kRandomLength || !name.starts_with(prefix)) return false;
  const std::string_view random = name.substr(prefix.size());
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return kAlphanumeric.find(c) != std::string_view::npos; });
}

void remove_leftover_temporaries(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::string target_name = target.filename().string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // The Studio makes only regular files under these names: a folder or a link is not its own.
    if (is_temporary_name_of(entry.path().filename().string(), target_name) &&
        entry.symlink_status(error).type() == std::filesystem::file_type::regular) {
      ::unlink(entry.path().c_str());
    }
  }
}

Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes, TemporaryFile how) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  remove_leftover_temporaries(target);

  std::string temporary;
  if (auto written =
          write_named_temporary(folder, temporary_prefix(target.filename().string()), bytes, how, 0600, temporary);
      !written) {
    return written;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::error_code error = last_system_error();
    ::unlink(temporary.c_str());
    return system_failure(ErrorKind::io, error);
  }

  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
  return {};
}

Result<bool> create_file_once(const std::filesystem::path& path, std::string_view content) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string temporary;
  // A settings file the user edits: the permissions any new file of theirs gets.
  if (auto written = write_named_temporary(folder, temporary_prefix(path.filename().string()), content,
                                           TemporaryFile::unnamed_where_possible, 0666, temporary);
      !written) {
    return written.failure();
  }
  const int renamed = rename_no_replace(temporary, path);
  if (renamed != 0) ::unlink(temporary.c_str());
  if (renamed == EEXIST) return false;
  if (renamed != 0) return system_failure(ErrorKind::io, std::error_code(renamed, std::system_category()));
  return true;
}

}  // namespace pelmox::platform
