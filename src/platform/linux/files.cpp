/*
 * Blocking descriptor and path I/O on Linux: writing a whole buffer, reading an exact range at an
 * offset, reading a whole file, reading a regular file under a size limit, and taking a snapshot
 * of a file's identity. Every loop retries a call interrupted by a signal (EINTR), and system
 * errors become io failures.
 */
#include "platform/files.hpp"

#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

namespace pelmox::platform {
namespace {

// The failure the last failing system call left in errno.
Failure io_failure() { return system_failure(ErrorKind::io, last_system_error()); }

}  // namespace

// write may take fewer bytes than offered, so the loop advances past what was written until
// nothing is left. A write of zero bytes becomes io_error rather than looping forever.
Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return io_failure();
    if (written == 0) return system_failure(ErrorKind::io, std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> read_exactly_at(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    // pread leaves the descriptor's file offset alone, so the position is offset + got on each
    // round.
    const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_failure();
    // A file shorter than offset + size fails rather than returning a partly filled span.
    if (n == 0) return fail(ErrorKind::io, "unexpected end of file");
    got += static_cast<std::size_t>(n);
  }
  return {};
}

// Reads in 64 KiB chunks until end of file, with no size limit.
Result<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return io_failure();
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return io_failure();
    }
  }
}

Result<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Both failures are built up front because more than one step below returns each of them.
  const Failure not_regular = fail(ErrorKind::invalid_input, "not a regular file");
  const Failure too_large = fail(ErrorKind::invalid_input, "larger than " + std::to_string(max_bytes) + " bytes");
  // Opening a FIFO waits for a writer and opening a device can act on it: look before opening.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return io_failure();
  if (!S_ISREG(named.st_mode)) return not_regular;
  // Non-blocking, in case the name was swapped for a FIFO in between; then checked again.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return io_failure();
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return io_failure();
  // Checked again on the opened descriptor, because the name may point to something else since the
  // stat.
  if (!S_ISREG(opened.st_mode)) return not_regular;
  if (static_cast<std::uintmax_t>(opened.st_size) > max_bytes) return too_large;

  // The file may still grow while it is read: never past one byte over the limit.
  std::string text(static_cast<std::size_t>(opened.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got > max_bytes) break;
      text.resize(std::min(text.size() * 2, max_bytes + 1));
    }
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure();
    }
    got += static_cast<std::size_t>(n);
  }
  // Reached when the file grew past the limit while it was being read.
  if (got > max_bytes) return too_large;
  text.resize(got);
  return text;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat name {};
  struct stat file {};
  // lstat describes the name itself (the link, if it is one) and stat the file it leads to. A link
  // that does not resolve makes stat fail, and then there is no identity.
  if (::lstat(path.c_str(), &name) != 0 || ::stat(path.c_str(), &file) != 0) return std::nullopt;
  const auto nanoseconds = [](const timespec& time) {
    // Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  FileIdentity identity;
  identity.name_device = name.st_dev;
  identity.name_number = name.st_ino;
  identity.name_changed_ns = nanoseconds(name.st_ctim);
  identity.file_device = file.st_dev;
  identity.file_number = file.st_ino;
  identity.file_size = static_cast<std::uint64_t>(file.st_size);
  identity.file_written_ns = nanoseconds(file.st_mtim);
  identity.file_changed_ns = nanoseconds(file.st_ctim);
  return identity;
}

}  // namespace pelmox::platform
