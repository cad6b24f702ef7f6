// Reading a command's arguments out of the page's argument object, with the texts a page
// receives when one cannot be had. The built-in commands and the application's command table
// read their arguments through these, so a page sees one wording for one fault.
#pragma once

#include "framework/command.hpp"
#include "framework/result.hpp"

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pelmox::framework {

// Texts of an argument that cannot be had ({} is filled in order).
inline constexpr std::string_view kInvalidArgsText = "invalid args `{}` for command `{}`: {}";
inline constexpr std::string_view kMissingKeyText = "command {} missing required key {}";
inline constexpr std::string_view kBytesPayloadText =
    "command {} expected a value for key {} but the IPC call used a bytes payload";

// Fills each {} of `pattern` with the next of `values`; a {} left without a value stays.
std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values);

// The failure (invalid_input) of argument `key` of `command`, for `cause`.
Failure invalid_args(std::string_view key, std::string_view command, std::string_view cause);

// The member `key` of the call's argument object, or null when it is missing (a payload that
// is not an object has no members). Fails when the call carries raw bytes.
Result<OrderedJson*> find_argument(Invocation& call, std::string_view command, std::string_view key);

// `value` as T. JSON is moved out of the call, never copied: a copy of a deeply nested value
// recurses once per level.
template <class T>
Result<T> convert_argument(OrderedJson& value, std::string_view command, std::string_view key) {
  if constexpr (std::is_same_v<T, OrderedJson>) {
    return Result<T>(std::move(value));
  } else {
    try {
      return Result<T>(value.get<T>());
    } catch (const std::exception& mismatch) {
      return invalid_args(key, command, mismatch.what());
    }
  }
}

// An argument that must be present.
template <class T>
Result<T> read_argument(Invocation& call, std::string_view command, std::string_view key) {
  auto member = find_argument(call, command, key);
  if (!member) return member.failure();
  if (!member.value()) return invalid_args(key, command, fill_text(kMissingKeyText, {command, key}));
  return convert_argument<T>(*member.value(), command, key);
}

// An argument that reads as no value when it is missing or null.
template <class T>
Result<std::optional<T>> read_optional_argument(Invocation& call, std::string_view command, std::string_view key) {
  auto member = find_argument(call, command, key);
  if (!member) return member.failure();
  if (!member.value() || member.value()->is_null()) return Result<std::optional<T>>(std::nullopt);
  auto value = convert_argument<T>(*member.value(), command, key);
  if (!value) return value.failure();
  return Result<std::optional<T>>(std::optional<T>(std::move(value).value()));
}

}  // namespace pelmox::framework
