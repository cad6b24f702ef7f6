// Reading a child's output stream line by line while it runs.
//
// The reader never stops early on what the bytes say: a line that is not valid text, a very
// long line or a line without a line end are all handed over, so the writer never blocks on
// a pipe that nobody reads any more.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace pelmox::platform {

// The longest line handed over whole; a longer one arrives in pieces of this size, so a
// stream without line ends cannot grow the reader's memory without limit.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;

// Reads `fd` (blocking or not) until its end or a read error, calling `on_line` for each line
// with its line end ("\n", and a "\r" right before it) removed. What follows the last line end
// is a line too. Returns when the stream has ended.
void read_lines(int fd, const std::function<void(std::string_view line)>& on_line);

}  // namespace pelmox::platform
