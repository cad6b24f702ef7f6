// The settings file command: copies the template when the file is missing and opens the file
// in the desktop's text editor, on the main thread (the user waits for the editor to start).
// The Python setup command's body lives with the setup.
#include "backend_manager/snippets.hpp"
#include "backend_manager/studio.hpp"
#include "main/command_bodies.hpp"
#include "python_environment/setup_command.hpp"

namespace pelmox::main::commands {

Result<void> open_environment(Studio& studio) {
  if (auto failed = backend_manager::open_env_file(studio.paths)) return *failed;
  return {};
}

Task<Result<bool>> setup_environment(AppHandle app, Studio& studio, bool install_python) {
  return python_environment::setup_environment(std::move(app), studio, install_python);
}

}  // namespace pelmox::main::commands
