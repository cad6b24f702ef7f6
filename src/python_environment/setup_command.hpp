// The page's command that prepares the scanner's Python environment.
#pragma once

#include "framework/app.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"

namespace pelmox::backend_manager {
struct Studio;
}

namespace pelmox::python_environment {

runtime::Task<framework::Result<bool>> setup_environment(framework::AppHandle app, backend_manager::Studio& studio,
                                                         bool install_python);

}  // namespace pelmox::python_environment
