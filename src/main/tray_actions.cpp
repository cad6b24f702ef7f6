#include "main/tray_actions.hpp"

#include "api/scanner_actions.hpp"
#include "api/scanner_paths.hpp"
#include "backend_manager/lifecycle.hpp"
#include "backend_manager/studio.hpp"
#include "framework/window.hpp"
#include "main/app_config.hpp"
#include "main/hq_overlay.hpp"
#include "main/main_thread.hpp"

#include <utility>

namespace pelmox::main {
namespace {

using backend_manager::Studio;

void toggle_main_window(framework::AppHandle& app) {
  framework::Window* window = app.window(kMainWindow);
  if (!window) return;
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
  auto studio = app.state<Studio>();
  if (!studio) co_return;
  if (only_when_managed) {
    auto backend = co_await studio->backend.lock();
    const bool managed = backend->child.has_value();
    backend.unlock();
    if (!managed) co_return;
  }
  // Awaitables are named first: GCC 12 destroys some temporaries of a co_await expression twice.
  std::optional<api::ScannerJson> no_body;
  auto posted = api::post_scanner_action(*studio, path, std::move(no_body));
  auto answer = co_await std::move(posted);
  if (answer) {
    app.emit(kActionTriggeredEvent, path);
  } else {
    emit_action_error(app, answer.error());
  }
}

runtime::Task<void> autostart_scanner_task(framework::AppHandle app) {
  auto studio = app.state<Studio>();
  if (!studio) co_return;
  const auto started = co_await backend_manager::start_scanner(*studio, false);
  if (!started) emit_action_error(app, started.error());
}

runtime::Task<void> restart_scanner_task(framework::AppHandle app) {
  auto studio = app.state<Studio>();
  if (!studio) co_return;
  const auto started = co_await backend_manager::start_scanner(*studio, true);
  if (!started) emit_action_error(app, started.error());
}

runtime::Task<void> exit_app_task(framework::AppHandle app) {
  auto take_overlay_down = [app]() {
    if (auto* overlay = app.window(kOverlayWindow)) overlay->destroy();
    return true;
  };
  auto overlay_gone = on_main_thread(app, std::move(take_overlay_down));
  co_await std::move(overlay_gone);
  // A failed stop does not keep the Studio open.
  if (auto studio = app.state<Studio>()) (void)co_await backend_manager::stop_scanner(*studio);
  app.exit(0);
}

}  // namespace pelmox::main
