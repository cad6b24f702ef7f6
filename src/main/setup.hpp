// The start-up setup step: runs once on the main thread after the main window exists and
// before any page call is handled. It builds everything the commands, the tray and the
// hotkeys need: the scanner state, the tray icon, the main window's caption colours, and the
// background start of the scanner.
#pragma once

#include "framework/app.hpp"
#include "python_environment/project_paths.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::main {

inline constexpr std::string_view kTrayId = "studio";
inline constexpr std::string_view kTrayTooltip = "Pelmox";
// The path service's text when the per-user data folder cannot be found.
inline constexpr std::string_view kUnknownFolderText = "unknown path";

// A failure ends the program (status 101) with its text.
framework::Result<void> setup_app(framework::AppHandle& app);

}  // namespace pelmox::main
