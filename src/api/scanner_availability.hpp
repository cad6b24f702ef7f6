// The lifecycle's answers that the bridge and the commands ask for.
#pragma once

#include "framework/runtime/runtime.hpp"

namespace pelmox::backend_manager {
struct Studio;
}

namespace pelmox::api {

runtime::Task<bool> scanner_is_available(backend_manager::Studio& studio);

// Whether the scanner's status is "running" (its health probe answers).
runtime::Task<bool> scanner_is_running(backend_manager::Studio& studio);

}  // namespace pelmox::api
