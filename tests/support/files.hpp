// Files for tests: a temporary folder removed with everything in it, whole-file reads and
// writes, and the standard output of a shell command.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmox::test {

// A fresh folder "<tmp>/<prefix>-XXXXXX", removed with everything in it when dropped. A failure
// to create it is a gtest failure and leaves `path()` empty.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "pelmox-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes `text` as the whole file, creating the folders above it.
void write_file(const std::filesystem::path& path, std::string_view text);

// What `sh -c command` writes to its standard output (empty when it cannot be started).
std::string shell_output(const std::string& command);

}  // namespace pelmox::test
