/*
 * Turns tray clicks and hotkey presses into background tasks that reach the scanner through the
 * environment, process and link states the setup step gave the application. The scanner tasks look
 * these states up again each time and end without a word when any is missing. They report through
 * the triggered or error event, not to a caller. The exit task alone touches a window, and it does
 * so through on_main_thread.
 */
#include "main/tray_actions.hpp"

#include "api/scanner_actions.hpp"
#include "api/scanner_paths.hpp"
#include "backend_manager/lifecycle.hpp"
#include "backend_manager/scanner_state.hpp"
#include "framework/window.hpp"
#include "main/app_config.hpp"
#include "main/hq_overlay.hpp"
#include "main/main_thread.hpp"
#include "python_environment/environment_state.hpp"

#include <utility>

namespace pelmox::main {
namespace {

using backend_manager::ScannerLinkState;
using backend_manager::ScannerProcessState;
using python_environment::EnvironmentState;

// The three states a scanner task takes; all or nothing (all exist once the setup step has run).
struct ScannerStates {
  std::shared_ptr<EnvironmentState> environment;
  std::shared_ptr<ScannerProcessState> process;
  std::shared_ptr<ScannerLinkState> link;

  // True only when all three lookups found a state; the tasks dereference the pointers right after
  // this check, so one missing state skips the whole task.
  explicit operator bool() const { return environment && process && link; }
};

ScannerStates scanner_states(const framework::AppHandle& app) {
  return {app.state<EnvironmentState>(), app.state<ScannerProcessState>(), app.state<ScannerLinkState>()};
}

void toggle_main_window(framework::AppHandle& app) {
  framework::Window* window = app.window(kMainWindow);
  if (!window) return;
  // A window that is visible but minimised counts as hidden, so a click restores it instead of
  // hiding it.
  if (window->is_visible() && !window->is_minimized()) {
    window->hide();
    return;
  }
  // Show, restore from the minimised state and focus: present does the last two.
  window->show();
  window->present();
}

}  // namespace

void emit_action_error(const framework::AppHandle& app, std::string_view error) { app.emit(kActionErrorEvent, error); }

void handle_tray_menu_event(framework::AppHandle app, const std::string& id) {
  if (id == "toggle") {
    toggle_main_window(app);
  } else if (id == "scan") {
    // The tray passes false, so scan and clear are posted whether or not the Studio started the
    // scanner; the hotkey action built in setup_app passes true.
    spawn_scanner_action(app, std::string(api::kScanNowPath), false);
  } else if (id == "clear") {
    spawn_scanner_action(app, std::string(api::kClearHandPath), false);
  } else if (id == "restart") {
    runtime::spawn(restart_scanner_task(app));
  } else if (id == "exit") {
    runtime::spawn(exit_app_task(app));
  }
}

void spawn_scanner_action(framework::AppHandle app, std::string path, bool only_when_managed) {
  runtime::spawn(post_scanner_action_task(std::move(app), std::move(path), only_when_managed));
}

runtime::Task<void> post_scanner_action_task(framework::AppHandle app, std::string path, bool only_when_managed) {
  const ScannerStates states = scanner_states(app);
  if (!states) co_return;
  if (only_when_managed) {
    // The backend lock is held only to read whether a child exists, and it is released before the
    // post so it is not held across that await.
    auto backend = co_await states.process->backend.lock();
    const bool managed = backend->child.has_value();
    backend.unlock();
    if (!managed) co_return;
  }
  // Awaitables are named first: GCC 12 destroys some temporaries of a co_await expression twice.
  std::optional<api::ScannerJson> no_body;
  auto posted = api::post_scanner_action(*states.environment, *states.process, *states.link, path, std::move(no_body));
  auto answer = co_await std::move(posted);
  if (answer) {
    // The path itself is the payload, so a page can tell which action the scanner accepted.
    app.emit(kActionTriggeredEvent, path);
  } else {
    emit_action_error(app, answer.error());
  }
}

runtime::Task<void> autostart_scanner_task(framework::AppHandle app) {
  const ScannerStates states = scanner_states(app);
  if (!states) co_return;
  // This task and restart_scanner_task differ only in the last argument to start_scanner: false
  // here, true in the restart.
  const auto started =
      co_await backend_manager::start_scanner(*states.environment, *states.process, *states.link, false);
  if (!started) emit_action_error(app, started.error());
}

runtime::Task<void> restart_scanner_task(framework::AppHandle app) {
  const ScannerStates states = scanner_states(app);
  if (!states) co_return;
  const auto started =
      co_await backend_manager::start_scanner(*states.environment, *states.process, *states.link, true);
  if (!started) emit_action_error(app, started.error());
}

runtime::Task<void> exit_app_task(framework::AppHandle app) {
  // Returns true only because on_main_thread refuses a void result; the value is never read.
  auto take_overlay_down = [app]() {
    if (auto* overlay = app.window(kOverlayWindow)) overlay->destroy();
    return true;
  };
  auto overlay_gone = on_main_thread(app, std::move(take_overlay_down));
  // Awaiting here makes the overlay's destruction finish on the main thread before the scanner is
  // stopped and the application exits.
  co_await std::move(overlay_gone);
  // A failed stop does not keep the Studio open.
  if (const ScannerStates states = scanner_states(app))
    (void)co_await backend_manager::stop_scanner(*states.process, *states.link);
  app.exit(0);
}

}  // namespace pelmox::main
