/*
 * Runs at most one setup per EnvironmentState at a time. The setup lock is tried without waiting,
 * the blocking task runs on the blocking pool while its progress goes out as ordered events, and
 * the lock is released before the result is returned.
 */
#include "python_environment/setup_command.hpp"

#include "python_environment/environment_setup.hpp"

#include <functional>

namespace pelmox::python_environment {

runtime::Task<framework::Result<bool>> setup_environment(framework::AppHandle app, EnvironmentState& environment,
                                                         bool install_python) {
  auto guard = environment.setup_lock.try_lock();
  if (!guard) co_return framework::fail(framework::ErrorKind::busy, kSetupRunningText);

  // The task works on this copy of the paths.
  const ProjectPaths paths = environment.paths;
  const ProgressSink sink = [app](const SetupProgress& progress) {
    app.emit_ordered(kSetupProgressEvent, to_json(progress));
  };
  auto task = [&] { return setup_environment_task(sink, paths, install_python); };
  // Set in advance so that an exception from the task returns this text instead of propagating.
  framework::Result<bool> result = framework::fail(framework::ErrorKind::internal, kSetupInterruptedText);
  try {
    result = co_await runtime::blocking(std::ref(task));
  } catch (...) {
    // The task did not complete: the fixed text above stands.
  }
  guard->unlock();
  co_return result;
}

}  // namespace pelmox::python_environment
