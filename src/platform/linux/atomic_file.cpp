#include "platform/atomic_file.hpp"

#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace pelmox::platform {

Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file) return system_failure(ErrorKind::io, last_system_error());

  Result<void> written = write_all(file.get(), bytes);
  if (written && ::fsync(file.get()) != 0) written = system_failure(ErrorKind::io, last_system_error());
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = system_failure(ErrorKind::io, last_system_error());
  }
  if (!written) {
    file.reset();
    ::unlink(temporary.c_str());
    return written;
  }
  file.reset();

  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
  return {};
}

}  // namespace pelmox::platform
