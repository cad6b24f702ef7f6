// The environment's state, registered with the application: where the scanner's project,
// data and settings file are, the lock that keeps one Python setup (or the update's
// hand-over) at a time, and the interpreter's last passed probe.
//
// `setup_lock` is the first lock of the program's lock order: setup_lock, then the scanner's
// `backend`, then its `settings_lock` (backend_manager/scanner_state.hpp), then the scanner
// link's `session`. It is only ever tried, never waited for.
#pragma once

#include "framework/runtime/runtime.hpp"
#include "python_environment/project_paths.hpp"

#include <utility>

namespace pelmox::python_environment {

struct EnvironmentState {
  explicit EnvironmentState(ProjectPaths paths_) : paths(std::move(paths_)) {}
  EnvironmentState(const EnvironmentState&) = delete;
  EnvironmentState& operator=(const EnvironmentState&) = delete;

  const ProjectPaths paths;        // fixed after start-up, read without a lock
  runtime::AsyncMutex setup_lock;  // the Python setup / the update's hand-over; only ever tried
  ProbedInterpreter interpreter;   // the environment's interpreter, once it passed the probe
};

}  // namespace pelmox::python_environment
