// Whole-file reads, whole writes and reads through an open descriptor, and who a name stands
// for. Failures carry the system's message with its number (system_error_text, kind io);
// callers may give their own texts.
#pragma once

#include "platform/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelmox::platform {

// The whole file's bytes.
Result<std::string> read_file(const std::filesystem::path& path);

// The whole bytes of a small settings file that the user may have replaced by anything. Only a
// regular file (a link to one counts) of at most `max_bytes` is read: a FIFO, a device, a
// folder or a larger file is refused (kind invalid_input) without blocking and without reading
// it; the file is opened only after its name was seen to be a regular file.
Result<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Writes all of `bytes` to `fd`, going on after short writes and interruptions.
Result<void> write_all(int fd, std::string_view bytes);

// Reads exactly `into.size()` bytes at `offset` of `fd`; a file that ends sooner fails (kind
// io, "unexpected end of file").
Result<void> read_exactly_at(int fd, std::uint64_t offset, std::span<std::uint8_t> into);

// Who a name stands for, to tell later whether it still names the very same, unchanged file:
// the name's own entry (a link is not followed) and the file it leads to (links followed),
// each by device, file number and time of its last change, and the file's size and time of
// its last write. Replacing, rewriting or relinking either one changes the value.
struct FileIdentity {
  std::uint64_t name_device = 0, name_number = 0;
  std::int64_t name_changed_ns = 0;
  std::uint64_t file_device = 0, file_number = 0, file_size = 0;
  std::int64_t file_written_ns = 0, file_changed_ns = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names now; nothing when the name or the file it leads to is gone.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace pelmox::platform
