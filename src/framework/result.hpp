// The one outcome type of the framework and the Studio: the platform's Result, under the name
// the layers above use (platform/result.hpp explains it).
#pragma once

#include "platform/result.hpp"

namespace pelmox::framework {

using platform::ErrorKind;
using platform::fail;
using platform::Failure;
using platform::Result;
using platform::system_error_text;
using platform::system_failure;

}  // namespace pelmox::framework
