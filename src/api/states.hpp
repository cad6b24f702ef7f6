// The scanner's states under the names the bridge's commands use.
#pragma once

#include "backend_manager/state_declarations.hpp"

namespace pelmox::api {

using backend_manager::ScannerLinkState;
using backend_manager::ScannerProcessState;
using python_environment::EnvironmentState;

}  // namespace pelmox::api
