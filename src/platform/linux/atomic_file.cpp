#include "platform/atomic_file.hpp"

#include "platform/files.hpp"
#include "platform/random_id.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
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

bool is_ascii_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The bytes in a file of the folder that has a temporary name, flushed. The file is written
// unnamed where that is asked for and the file system allows it, and named only once complete;
// otherwise it is created under its temporary name and written there.
Result<void> write_named_temporary(const std::filesystem::path& folder, const std::string& prefix,
                                   std::string_view bytes, TemporaryFile how, std::string& temporary) {
  UniqueFd file;
  if (how == TemporaryFile::unnamed_where_possible) {
    file.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  }
  const bool unnamed = file.valid();
  for (int attempt = 0; !unnamed && !file && attempt < kNameAttempts; ++attempt) {
    temporary = fresh_temporary_name(folder, prefix);
    file.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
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
  return std::all_of(random.begin(), random.end(), is_ascii_letter_or_digit);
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
  if (auto written = write_named_temporary(folder, temporary_prefix(target.filename().string()), bytes, how, temporary);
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

}  // namespace pelmox::platform
