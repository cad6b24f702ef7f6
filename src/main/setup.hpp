// The start-up setup step: runs once on the main thread after the main window exists and
// before any page call is handled. It builds everything the commands, the tray and the
// hotkeys need: the scanner state, the tray icon, the main window's caption colours, and the
// background start of the scanner.
#pragma once

#include "framework/app.hpp"
#include "python_environment/project_paths.hpp"

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::main {

inline constexpr std::string_view kTrayId = "studio";
inline constexpr std::string_view kTrayTooltip = "Pelmox";
// The path service's text when the per-user data folder cannot be found.
inline constexpr std::string_view kUnknownFolderText = "unknown path";

// Begins the start-up read of the scanner's port (`startup_port`: the interpreter probe and the
// settings script, a Python start) on a thread of its own, as the program starts: it runs while
// the toolkit, the window and the page's web process start, instead of holding the main loop
// between the view's creation and its navigation. The setup step waits for its answer where it
// sets the port. Where no thread can be had, the read runs in place when the answer is asked.
std::shared_future<std::uint16_t> start_port_read();

// A failure ends the program (status 101) with its text. `port_read` is start_port_read()'s.
framework::Result<void> setup_app(framework::AppHandle& app, const std::shared_future<std::uint16_t>& port_read);

}  // namespace pelmox::main
