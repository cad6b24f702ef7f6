// The page's update commands: the release check and the download and start of the installer.
#pragma once

#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "updater/updater_state.hpp"

#include <string>

namespace pelmox::backend_manager {
struct Studio;
}

namespace pelmox::updater {

// The UpdateCheckResult as JSON.
runtime::Task<framework::Result<framework::OrderedJson>> check_for_updates(UpdaterState& updater);
// On success the application exits right after; the answer may never reach the page.
runtime::Task<framework::Result<void>> download_and_install_update(framework::AppHandle app, UpdaterState& updater,
                                                                   backend_manager::Studio& studio, std::string tag);

}  // namespace pelmox::updater
