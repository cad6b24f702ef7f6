#include "platform/line_reader.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pelmox::platform::kMaxLineBytes;
using pelmox::platform::read_lines;
using pelmox::platform::SpawnOptions;
using pelmox::platform::Stdio;

namespace {

// The lines a child's standard output splits into, read while the child writes them.
std::vector<std::string> lines_of_child(const std::string& python_writing_bytes) {
  SpawnOptions options;
  options.program = "/usr/bin/python3";
  options.args = {"-c", "import sys; w = sys.stdout.buffer.write; " + python_writing_bytes};
  options.out = Stdio::capture;
  auto child = pelmox::platform::spawn(options);
  EXPECT_TRUE(child) << child.error();
  if (!child) return {};
  std::vector<std::string> lines;
  read_lines(child->stdout_fd(), [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(child->wait().success());
  return lines;
}

TEST(LineReader, SplitsAtLineEndsWhateverTheBytes) {
  const std::string long_part(kMaxLineBytes, 'x');
  struct Case {
    const char* what;
    std::string writes;
    std::vector<std::string> lines;
  } cases[] = {
      {"line ends and a last line without one", "w(b'a\\nb\\r\\nc')", {"a", "b", "c"}},
      {"empty lines stay", "w(b'\\n\\r\\n')", {"", ""}},
      {"a carriage return inside a line stays", "w(b'50%\\r60%\\n')", {"50%\r60%"}},
      {"bytes that are not UTF-8 pass as they are", "w(b'\\xff\\xfe bad\\n\\xc3\\n')", {"\xff\xfe bad", "\xc3"}},
      {"nothing at all", "pass", {}},
      {"a line over the limit arrives in pieces and the next lines follow",
       "w(b'x' * " + std::to_string(kMaxLineBytes) + " + b'tail\\nlast\\n')",
       {long_part, "tail", "last"}},
  };
  for (const auto& c : cases) {
    auto lines = lines_of_child(c.writes);
    EXPECT_EQ(lines.size(), c.lines.size()) << c.what;
    if (lines != c.lines) ADD_FAILURE() << c.what;
  }
}

TEST(LineReader, ReadsAFloodToItsEndSoTheWriterNeverBlocks) {
  // 8 MiB of invalid bytes in short lines, then one line that must arrive: a reader that
  // stopped early would leave the child blocked on a full pipe and this test hanging.
  auto lines = lines_of_child("[w(b'\\xff\\xc0\\x80' * 340 + b'\\n') for _ in range(8192)]; w(b'done\\n')");
  ASSERT_EQ(lines.size(), 8193u);
  EXPECT_EQ(lines.back(), "done");
}

}  // namespace
