// The page's update commands: the release check and the download and start of the installer.
#pragma once

#include "backend_manager/state_declarations.hpp"
#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "updater/updater_state.hpp"

#include <string>

namespace pelmox::updater {

// The UpdateCheckResult as JSON: {"current_version", "release": {"tag", "notes", "published_at"} | null}.
runtime::Task<framework::Result<framework::OrderedJson>> check_for_updates(UpdaterState& updater);
// Downloads, verifies and starts the installer of the pending update tagged `tag`, then ends the
// program with status 0 (the answer may never reach the page); progress goes to every window as
// "update-download-progress".
runtime::Task<framework::Result<void>> download_and_install_update(framework::AppHandle app, UpdaterState& updater,
                                                                   python_environment::EnvironmentState& environment,
                                                                   backend_manager::ScannerProcessState& process,
                                                                   backend_manager::ScannerLinkState& link,
                                                                   std::string tag);

}  // namespace pelmox::updater
