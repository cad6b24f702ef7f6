/*
 * Hands the settings-file command to the backend manager's opener, passing only the studio's
 * paths.
 */
#include "main/environment_commands.hpp"

#include "backend_manager/snippets.hpp"
#include "backend_manager/studio.hpp"

namespace pelmox::main {

framework::Result<void> open_environment(backend_manager::Studio& studio) {
  return backend_manager::open_env_file(studio.paths);
}

}  // namespace pelmox::main
