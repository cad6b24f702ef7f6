// Not built yet: the command answers "Команда пока недоступна." and nothing else.
#include "python_environment/setup_command.hpp"

#include "framework/command.hpp"

namespace pelmox::python_environment {

runtime::Task<framework::Result<bool>> setup_environment(framework::AppHandle, backend_manager::Studio&, bool) {
  co_return framework::fail(framework::ErrorKind::unsupported, framework::kNotYetAvailableText);
}

}  // namespace pelmox::python_environment
