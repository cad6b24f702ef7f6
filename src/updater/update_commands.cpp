// Not built yet: each command answers "Команда пока недоступна." and nothing else.
#include "updater/update_commands.hpp"

namespace pelmox::updater {

using framework::ErrorKind;
using framework::fail;

runtime::Task<framework::Result<framework::OrderedJson>> check_for_updates(UpdaterState&) {
  co_return fail(ErrorKind::unsupported, framework::kNotYetAvailableText);
}

runtime::Task<framework::Result<void>> download_and_install_update(framework::AppHandle, UpdaterState&,
                                                                   backend_manager::Studio&, std::string) {
  co_return fail(ErrorKind::unsupported, framework::kNotYetAvailableText);
}

}  // namespace pelmox::updater
