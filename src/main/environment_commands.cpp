// The settings file command: copies the template when the file is missing and opens the file
// in the desktop's text editor, on the main thread (the user waits for the editor to start).
#include "backend_manager/snippets.hpp"
#include "backend_manager/studio.hpp"
#include "main/command_bodies.hpp"

namespace pelmox::main::commands {

Result<void> open_environment(Studio& studio) {
  if (auto failed = backend_manager::open_env_file(studio.paths)) return *failed;
  return {};
}

}  // namespace pelmox::main::commands
