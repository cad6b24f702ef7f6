/*
 * Appends one line and its line feed with a gathered write, and keeps writing after partial writes
 * while holding the lock, so lines from concurrent readers stay whole.
 */
#include "python_environment/setup_log.hpp"

#include <sys/uio.h>

#include <cerrno>

namespace pelmox::python_environment {

void SetupLog::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  char line_end = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&line_end, 1}};
  int count = 2;
  iovec* next = parts;
  while (count > 0) {
    ssize_t n = ::writev(fd_.get(), next, count);
    if (n < 0 && errno == EINTR) continue;
    // Any error other than EINTR, or a write of zero bytes, drops the rest of the line.
    if (n <= 0) return;
    auto written = static_cast<size_t>(n);
    // With a 10-byte line and n = 12, both parts are consumed and the loop ends. With n = 4, six
    // bytes of the line remain.
    while (count > 0 && written >= next->iov_len) {
      written -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + written;
      next->iov_len -= written;
    }
  }
}

}  // namespace pelmox::python_environment
