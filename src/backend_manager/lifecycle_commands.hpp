// The page's commands for the scanner's life: each is the lifecycle's procedure as the page
// calls it.
#pragma once

#include "framework/command.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/environment_state.hpp"

namespace pelmox::backend_manager {

struct ScannerProcessState;
struct ScannerLinkState;
using python_environment::EnvironmentState;

runtime::Task<framework::Result<void>> start_backend(const EnvironmentState& environment, ScannerProcessState& process,
                                                     ScannerLinkState& link);
runtime::Task<framework::Result<void>> restart_backend(const EnvironmentState& environment,
                                                       ScannerProcessState& process, ScannerLinkState& link);
runtime::Task<framework::Result<void>> stop_backend(ScannerProcessState& process, ScannerLinkState& link);
// The BackendStatus as JSON.
runtime::Task<framework::Result<framework::OrderedJson>> backend_status(const EnvironmentState& environment,
                                                                        ScannerProcessState& process,
                                                                        const ScannerLinkState& link);

}  // namespace pelmox::backend_manager
