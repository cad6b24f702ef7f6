// The page's command that prepares the scanner's Python environment: one setup at a time in
// this Studio, the long procedure on the blocking pool, progress as events to every window.
#pragma once

#include "framework/app.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/environment_state.hpp"

namespace pelmox::python_environment {

inline constexpr const char* kSetupRunningText = "Настройка уже выполняется.";
inline constexpr const char* kSetupInterruptedText = "Настройка окружения прервана.";

// true: the environment is ready; false: no suitable Python was found; or the setup's text.
// A second call while one runs is refused at once with kSetupRunningText.
runtime::Task<framework::Result<bool>> setup_environment(framework::AppHandle app, EnvironmentState& environment,
                                                         bool install_python);

}  // namespace pelmox::python_environment
