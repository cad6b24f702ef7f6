#include "platform/atomic_file.hpp"

#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace pelmox::platform {
namespace {

// A temporary file's name: "." + the target's name + "." + six letters or digits.
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

std::string temporary_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }

bool is_temporary_of(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) return false;
  return name.substr(prefix.size()).find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

// Temporary files of this target that a process killed in the middle of a save left named.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::filesystem::path& target) {
  const std::string prefix = temporary_prefix(target);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (is_temporary_of(entry.path().filename().string(), prefix)) std::filesystem::remove(entry.path(), error);
  }
}

std::string random_suffix() {
  unsigned char random[kSuffixLength] = {};
  std::size_t got = 0;
  while (got < kSuffixLength) {
    const ssize_t n = ::getrandom(random + got, kSuffixLength - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::string suffix;
  for (unsigned char byte : random) suffix.push_back(kSuffixAlphabet[byte % kSuffixAlphabet.size()]);
  return suffix;
}

// The bytes in a file of the folder that has a temporary name, flushed. The file is written
// unnamed where the file system allows it (a kill while it is written leaves nothing) and named
// only once complete; elsewhere it is written under its temporary name.
Result<void> write_named_temporary(const std::filesystem::path& folder, const std::filesystem::path& target,
                                   std::string_view bytes, std::string& temporary) {
  UniqueFd file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  const bool unnamed = file.valid();
  if (!unnamed) {
    temporary = (folder / (temporary_prefix(target) + "XXXXXX")).string();
    file.reset(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) return system_failure(ErrorKind::io, last_system_error());
  }
  Result<void> written = write_all(file.get(), bytes);
  if (written && ::fsync(file.get()) != 0) written = system_failure(ErrorKind::io, last_system_error());
  if (!written || !unnamed) {
    if (!written && !unnamed) ::unlink(temporary.c_str());
    return written;
  }
  const std::string descriptor = "/proc/self/fd/" + std::to_string(file.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = (folder / (temporary_prefix(target) + random_suffix())).string();
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != EEXIST) return system_failure(ErrorKind::io, last_system_error());
  }
  return system_failure(ErrorKind::io, std::make_error_code(std::errc::file_exists));
}

}  // namespace

Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  remove_stale_temporaries(folder, target);

  std::string temporary;
  if (auto written = write_named_temporary(folder, target, bytes, temporary); !written) return written;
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
