// The page's commands for the scanner's life: each is the lifecycle's procedure as the page
// calls it.
#pragma once

#include "framework/command.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"

namespace pelmox::backend_manager {

struct Studio;

runtime::Task<framework::Result<void>> start_backend(Studio& studio);
runtime::Task<framework::Result<void>> restart_backend(Studio& studio);
runtime::Task<framework::Result<void>> stop_backend(Studio& studio);
// The BackendStatus as JSON.
runtime::Task<framework::Result<framework::OrderedJson>> backend_status(Studio& studio);

}  // namespace pelmox::backend_manager
