// Outcomes inside the bridge: the framework's Result, which the backend manager's operations
// give as well.
#pragma once

#include "framework/result.hpp"

namespace pelmox::api {

using framework::ErrorKind;
using framework::fail;
using framework::Failure;
using framework::Result;

}  // namespace pelmox::api
