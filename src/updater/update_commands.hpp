// The two commands of the page's updates section.
#pragma once

#include "backend_manager/studio.hpp"
#include "framework/app.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "updater/updater_state.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace pelmox::updater {

// UpdateCheckResult as JSON: {"current_version", "release": {"tag","notes","published_at"} | null}.
runtime::Task<framework::Result<nlohmann::ordered_json>> check_for_updates(UpdaterState& updater);

// Downloads, verifies and starts the installer of the pending update tagged `tag`, then ends
// the program with status 0; progress goes to every window as "update-download-progress".
runtime::Task<framework::Result<void>> download_and_install_update(framework::AppHandle app, UpdaterState& updater,
                                                                   backend_manager::Studio& studio, std::string tag);

}  // namespace pelmox::updater
