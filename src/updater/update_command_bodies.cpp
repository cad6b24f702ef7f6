// The command table's bodies for the two update commands.
#include "main/command_bodies.hpp"
#include "updater/update_commands.hpp"

namespace pelmox::main::commands {

Task<Result<OrderedJson>> check_for_updates(UpdaterState& updater) { return updater::check_for_updates(updater); }

Task<Result<void>> download_and_install_update(AppHandle app, UpdaterState& updater, Studio& studio, std::string tag) {
  return updater::download_and_install_update(std::move(app), updater, studio, std::move(tag));
}

}  // namespace pelmox::main::commands
