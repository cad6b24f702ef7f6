/*
 * Accumulates reads in a pending buffer, hands over each complete line, splits text that runs past
 * kMaxLineBytes without a line end into pieces of that size, and passes any remainder once the
 * stream ends.
 */
#include "platform/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pelmox::platform {
namespace {

// Removes only one "\r", the one at the end. Pieces from the length split bypass this.
void hand_over(std::string_view line, const std::function<void(std::string_view)>& on_line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  on_line(line);
}

}  // namespace

void read_lines(int fd, const std::function<void(std::string_view)>& on_line) {
  std::string pending;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking descriptor with nothing to read: poll waits with no timeout until there is
    // data or the stream ends.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
      continue;
    }
    // Zero is the stream's end. Any other error ends reading too.
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      hand_over(std::string_view(pending).substr(start, end - start), on_line);
    }
    // Consumed lines are erased once per read, not once per line.
    pending.erase(0, start);
    // 2.5 MiB without a line end leaves as two 1 MiB pieces, and 0.5 MiB stays pending.
    while (pending.size() >= kMaxLineBytes) {
      on_line(std::string_view(pending).substr(0, kMaxLineBytes));
      pending.erase(0, kMaxLineBytes);
    }
  }
  if (!pending.empty()) hand_over(pending, on_line);
}

}  // namespace pelmox::platform
