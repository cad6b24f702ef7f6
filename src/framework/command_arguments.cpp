/*
 * Builds the texts a page gets for an argument fault and finds a named argument in a call's JSON
 * payload. fill_text fills the header's patterns, invalid_args wraps a cause as an invalid_input
 * failure, and find_argument tells a bytes payload (a failure) apart from a missing member (null),
 * which the read templates then handle.
 */
#include "framework/command_arguments.hpp"

namespace pelmox::framework {

std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A '{' without a following '}', or a {} after the values run out, is copied as written:
    // ("a{}b{}", {"x"}) gives "axb{}".
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && value != values.end()) {
      text += *value++;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

Failure invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
  return fail(ErrorKind::invalid_input, fill_text(kInvalidArgsText, {key, command, cause}));
}

Result<OrderedJson*> find_argument(Invocation& call, std::string_view command, std::string_view key) {
  auto* arguments = std::get_if<OrderedJson>(&call.payload);
  if (!arguments) return invalid_args(key, command, fill_text(kBytesPayloadText, {command, key}));
  OrderedJson* member = nullptr;
  if (arguments->is_object()) {
    auto it = arguments->find(key);
    if (it != arguments->end()) member = &*it;
  }
  // A missing member is a success holding null, so read_optional_argument can read it as no value.
  return member;
}

}  // namespace pelmox::framework
