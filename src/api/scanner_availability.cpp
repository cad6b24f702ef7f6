/*
 * Two lifecycle queries: availability is passed on as is, and "running" is read from the status's
 * state.
 */
#include "api/scanner_availability.hpp"

#include "backend_manager/lifecycle.hpp"

namespace pelmox::api {

runtime::Task<bool> scanner_is_available(backend_manager::Studio& studio) {
  co_return co_await backend_manager::scanner_available(studio);
}

runtime::Task<bool> scanner_is_running(backend_manager::Studio& studio) {
  // Only the state member decides; every other state gives false.
  const backend_manager::BackendStatus status = co_await backend_manager::scanner_status(studio);
  co_return status.state == backend_manager::kStateRunning;
}

}  // namespace pelmox::api
