#include "api/scanner_availability.hpp"

namespace pelmox::api {

// Until the lifecycle's check is wired in, every scanner is taken as available: a request to
// a port where nothing listens then fails on its own with "no answer".
runtime::Task<bool> scanner_is_available(backend_manager::Studio&) { co_return true; }

runtime::Task<bool> scanner_is_running(backend_manager::Studio&) { co_return false; }

}  // namespace pelmox::api
