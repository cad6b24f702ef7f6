// The command table's bodies for the scanner's life: each is a thin layer over the lifecycle.
#include "backend_manager/lifecycle.hpp"
#include "main/command_bodies.hpp"

namespace pelmox::main::commands {
namespace {

Result<void> done_or_failed(const std::optional<std::string>& failure) {
  if (failure) return framework::fail(framework::ErrorKind::rejected, *failure);
  return {};
}

}  // namespace

Task<Result<OrderedJson>> backend_status(Studio& studio) {
  // Named first: g++ 12 may destroy an aggregate temporary twice inside a co_await expression.
  backend_manager::BackendStatus status = co_await backend_manager::scanner_status(studio);
  co_return backend_manager::backend_status_json(status);
}

Task<Result<void>> start_backend(Studio& studio) {
  co_return done_or_failed(co_await backend_manager::start_scanner(studio, false));
}

Task<Result<void>> restart_backend(Studio& studio) {
  co_return done_or_failed(co_await backend_manager::start_scanner(studio, true));
}

Task<Result<void>> stop_backend(Studio& studio) {
  co_return done_or_failed(co_await backend_manager::stop_scanner(studio));
}

}  // namespace pelmox::main::commands
