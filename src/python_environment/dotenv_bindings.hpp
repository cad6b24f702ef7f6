// The scanner's settings file split into bindings the way the scanner's dotenv reader
// (python-dotenv's `parse_stream`) splits it: `KEY=value` lines with an optional `export `,
// quoted keys and values (a quoted value may span lines), inline comments after white space,
// blank and comment lines. A line the reader cannot make sense of is a binding without key.
// Pure, no I/O; white space means ASCII white space (Python's `\s` on ASCII text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::python_environment {

struct DotenvBinding {
  std::optional<std::string> key;    // none for blank, comment and unreadable lines
  std::optional<std::string> value;  // none when the binding has no "="; escapes decoded
  // Where the value's own characters stand in the text (inside the quotes of a quoted value;
  // without the comment and trailing blanks of an unquoted one). Empty without a value.
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
};

// The bindings of `text` in file order. A leading UTF-8 byte-order mark is skipped; positions
// count from the start of `text`.
std::vector<DotenvBinding> dotenv_bindings(std::string_view text);

}  // namespace pelmox::python_environment
