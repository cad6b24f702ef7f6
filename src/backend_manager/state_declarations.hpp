// The registered states that the scanner's commands take, always in this order: the
// environment (paths), the scanner's process (availability, port, settings lock), the link
// (client, session). Declared only: a command's header names them, its source includes them.
#pragma once

namespace pelmox::python_environment {
struct EnvironmentState;
}  // namespace pelmox::python_environment

namespace pelmox::backend_manager {
struct ScannerProcessState;
struct ScannerLinkState;
}  // namespace pelmox::backend_manager
