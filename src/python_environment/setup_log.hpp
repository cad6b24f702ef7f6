// The setup log (logs/setup.log in the data folder): the output of every child process of one
// setup run. Children write into it through their own copies of the descriptor; the readers
// of pip's two streams write whole lines under a lock, so lines never interleave mid-way.
#pragma once

#include "platform/unique_fd.hpp"

#include <mutex>
#include <string_view>

namespace pelmox::python_environment {

class SetupLog {
 public:
  explicit SetupLog(platform::UniqueFd fd) : fd_(std::move(fd)) {}

  // For handing to a child as its standard output and error.
  int fd() const { return fd_.get(); }

  // Writes `line` and one line feed; a failed write is ignored (the log is for people).
  void write_line(std::string_view line);

 private:
  platform::UniqueFd fd_;
  std::mutex mutex_;
};

}  // namespace pelmox::python_environment
