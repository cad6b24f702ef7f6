#include "backend_manager/lifecycle_commands.hpp"

#include "backend_manager/lifecycle.hpp"

namespace pelmox::backend_manager {

using framework::OrderedJson;
using framework::Result;

runtime::Task<Result<OrderedJson>> backend_status(Studio& studio) {
  // Named first: g++ 12 may destroy an aggregate temporary twice inside a co_await expression.
  BackendStatus status = co_await scanner_status(studio);
  co_return backend_status_json(status);
}

runtime::Task<Result<void>> start_backend(Studio& studio) { return start_scanner(studio, false); }

runtime::Task<Result<void>> restart_backend(Studio& studio) { return start_scanner(studio, true); }

runtime::Task<Result<void>> stop_backend(Studio& studio) { return stop_scanner(studio); }

}  // namespace pelmox::backend_manager
