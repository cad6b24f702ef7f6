// Outcomes inside the bridge: the framework's Result, and the conversion from the backend
// manager's snippet outcomes.
#pragma once

#include "backend_manager/snippets.hpp"
#include "framework/result.hpp"

#include <utility>
#include <variant>

namespace pelmox::api {

using framework::fail;
using framework::Failure;
using framework::Result;

template <class T>
Result<T> from_outcome(backend_manager::Outcome<T> outcome) {
  if (auto* failure = std::get_if<backend_manager::FailureText>(&outcome)) return fail(failure->text);
  return std::get<T>(std::move(outcome));
}

}  // namespace pelmox::api
