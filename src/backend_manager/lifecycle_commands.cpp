/*
 * Turns the scanner lifecycle into commands: the status command renders scanner_status as ordered
 * JSON, start and restart both forward to start_scanner differing only in its restart flag, and
 * stop forwards to stop_scanner.
 */
#include "backend_manager/lifecycle_commands.hpp"

#include "backend_manager/lifecycle.hpp"

namespace pelmox::backend_manager {

using framework::OrderedJson;
using framework::Result;

runtime::Task<Result<OrderedJson>> backend_status(const EnvironmentState& environment, ScannerProcessState& process,
                                                  const ScannerLinkState& link) {
  // Named first: g++ 12 may destroy an aggregate temporary twice inside a co_await expression.
  BackendStatus status = co_await scanner_status(environment, process, link);
  co_return backend_status_json(status);
}

runtime::Task<Result<void>> start_backend(const EnvironmentState& environment, ScannerProcessState& process,
                                          ScannerLinkState& link) {
  // With restart false, an already managed child, or a hand-started scanner in the development
  // layout, is left running and counts as success.
  return start_scanner(environment, process, link, false);
}

runtime::Task<Result<void>> restart_backend(const EnvironmentState& environment, ScannerProcessState& process,
                                            ScannerLinkState& link) {
  // Restart stops a managed child before launching anew, but fails as unsupported when no child
  // exists and a development-layout scanner already answers health.
  return start_scanner(environment, process, link, true);
}

runtime::Task<Result<void>> stop_backend(ScannerProcessState& process, ScannerLinkState& link) {
  return stop_scanner(process, link);
}

}  // namespace pelmox::backend_manager
