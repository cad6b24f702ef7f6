#include "python_environment/dotenv_bindings.hpp"

namespace pelmox::python_environment {
namespace {

bool is_space(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
}
bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_blank(char c) { return is_space(c) && !is_line_end(c); }

class Reader {
 public:
  explicit Reader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  bool more() const { return at_ < text_.size(); }
  std::size_t at() const { return at_; }
  bool peek_is(char c) const { return more() && text_[at_] == c; }
  void skip_one() { ++at_; }

  void skip_spaces() {
    while (more() && is_space(text_[at_])) ++at_;
  }
  void skip_blanks() {
    while (more() && is_blank(text_[at_])) ++at_;
  }
  // "export" and at least one blank, or nothing.
  void skip_export() {
    constexpr std::string_view kExport = "export";
    if (text_.substr(at_).starts_with(kExport) && at_ + kExport.size() < text_.size() &&
        is_blank(text_[at_ + kExport.size()])) {
      at_ += kExport.size();
      skip_blanks();
    }
  }
  // One or more characters other than "=", "#" and white space.
  std::optional<std::string> unquoted_key() {
    const std::size_t begin = at_;
    while (more() && text_[at_] != '=' && text_[at_] != '#' && !is_space(text_[at_])) ++at_;
    if (at_ == begin) return std::nullopt;
    return std::string(text_.substr(begin, at_ - begin));
  }
  // 'one or more characters other than a single quote'
  std::optional<std::string> single_quoted_key() {
    const std::size_t close = text_.find('\'', at_ + 1);
    if (close == std::string_view::npos || close == at_ + 1) return std::nullopt;
    std::string key(text_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    return key;
  }
  // `quote`, then characters where a backslash-quote pair does not close, then `quote`. As
  // the reader's pattern backtracks, a value whose closing quote never comes closes at the
  // quote of its last backslash-quote pair instead. Gives the raw inside.
  bool quoted(char quote, std::size_t& begin, std::size_t& end) {
    begin = at_ + 1;
    std::size_t i = begin;
    std::optional<std::size_t> last_pair;
    while (i < text_.size() && text_[i] != quote) {
      if (text_[i] == '\\' && i + 1 < text_.size() && text_[i + 1] == quote) {
        last_pair = i;
        i += 2;
      } else {
        ++i;
      }
    }
    if (i < text_.size()) {
      end = i;
    } else if (last_pair) {
      end = *last_pair + 1;
    } else {
      return false;
    }
    at_ = end + 1;
    return true;
  }
  // The rest of the line, without its line end.
  std::string_view rest_of_line() {
    const std::size_t begin = at_;
    while (more() && !is_line_end(text_[at_])) ++at_;
    return text_.substr(begin, at_ - begin);
  }
  // Blanks, "#" and the rest of the line; or nothing.
  void skip_comment() {
    std::size_t i = at_;
    while (i < text_.size() && is_blank(text_[i])) ++i;
    if (i < text_.size() && text_[i] == '#') {
      at_ = i;
      rest_of_line();
    }
  }
  // Blanks, then a line end or the end of the text.
  bool end_of_line() {
    skip_blanks();
    if (!more()) return true;
    if (text_.substr(at_).starts_with("\r\n")) {
      at_ += 2;
      return true;
    }
    if (is_line_end(text_[at_])) {
      ++at_;
      return true;
    }
    return false;
  }
  // What the reader does with a line it cannot read: the rest of it and one "\r" or "\n".
  void skip_unreadable_line() {
    rest_of_line();
    if (more()) ++at_;
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

// Backslash escapes of a quoted value: \\ and \' (single quotes), or those and \" \a \b \f \n
// \r \t \v (double quotes); any other backslash stays as it is.
std::string decode_escapes(std::string_view raw, bool double_quoted) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[i + 1];
      char decoded = 0;
      if (next == '\\' || next == '\'') decoded = next;
      if (double_quoted) {
        switch (next) {
          case '"':
            decoded = '"';
            break;
          case 'a':
            decoded = '\a';
            break;
          case 'b':
            decoded = '\b';
            break;
          case 'f':
            decoded = '\f';
            break;
          case 'n':
            decoded = '\n';
            break;
          case 'r':
            decoded = '\r';
            break;
          case 't':
            decoded = '\t';
            break;
          case 'v':
            decoded = '\v';
            break;
          default:
            break;
        }
      }
      if (decoded) {
        out += decoded;
        ++i;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// An unquoted value: the line up to its first blanks-then-"#", without trailing white space.
std::string_view unquoted_value(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!is_space(line[i])) continue;
    std::size_t j = i;
    while (j < line.size() && is_space(line[j])) ++j;
    if (j < line.size() && line[j] == '#') {
      line = line.substr(0, i);
      break;
    }
    i = j - 1;
  }
  while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
  return line;
}

// One binding from the reader's position up to its comment; false when the line cannot be read.
bool read_binding(Reader& reader, std::string_view text, DotenvBinding& binding) {
  reader.skip_export();
  if (reader.peek_is('\'')) {
    if (!(binding.key = reader.single_quoted_key())) return false;
  } else if (!reader.peek_is('#')) {  // a comment line has no key
    if (!(binding.key = reader.unquoted_key())) return false;
  }
  reader.skip_blanks();
  if (reader.peek_is('=')) {
    reader.skip_one();
    reader.skip_blanks();
    if (reader.peek_is('\'') || reader.peek_is('"')) {
      const bool double_quoted = reader.peek_is('"');
      std::size_t begin = 0, end = 0;
      if (!reader.quoted(double_quoted ? '"' : '\'', begin, end)) return false;
      binding.value = decode_escapes(text.substr(begin, end - begin), double_quoted);
      binding.value_begin = begin;
      binding.value_end = end;
    } else {
      const std::size_t begin = reader.at();
      const std::string_view value = unquoted_value(reader.rest_of_line());
      binding.value = std::string(value);
      binding.value_begin = begin;
      binding.value_end = begin + value.size();
    }
  }
  reader.skip_comment();
  return true;
}

}  // namespace

std::vector<DotenvBinding> dotenv_bindings(std::string_view text) {
  std::vector<DotenvBinding> bindings;
  const std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  Reader reader(text, start);
  while (reader.more()) {
    DotenvBinding binding;
    reader.skip_spaces();
    if (!reader.more()) {
      bindings.push_back(binding);
      break;
    }
    if (!read_binding(reader, text, binding) || !reader.end_of_line()) {
      // Like the reader: the rest of the line from where it stopped is no binding.
      reader.skip_unreadable_line();
      binding = DotenvBinding{};
    }
    bindings.push_back(std::move(binding));
  }
  return bindings;
}

}  // namespace pelmox::python_environment
