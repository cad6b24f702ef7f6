// The failure text of an operation's Result, for comparisons and test messages. Header-only:
// the support library does not link the framework.
#pragma once

#include "framework/result.hpp"

#include <string>

namespace pelmox::testing {

// The text shown instead of the value, or "<success>" when there is a value.
template <class T>
std::string error_of(const framework::Result<T>& result) {
  return result.ok() ? std::string("<success>") : result.error();
}

}  // namespace pelmox::testing
