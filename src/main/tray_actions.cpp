#include "main/tray_actions.hpp"

#include "api/scanner_actions.hpp"
#include "backend_manager/studio.hpp"
#include "framework/window.hpp"
#include "main/hq_overlay.hpp"
#include "main/main_thread.hpp"

#if __has_include("backend_manager/lifecycle.hpp")
#include "backend_manager/lifecycle.hpp"
#define PELMOX_HAVE_LIFECYCLE 1
#endif

#include <utility>

namespace pelmox::main {
namespace {

using backend_manager::Studio;

void toggle_main_window(framework::AppHandle& app) {
  framework::Window* window = app.window("main");
  if (!window) return;
  if (window->is_visible() && !window->is_minimized()) {
    window->hide();
    return;
  }
  // Show, restore from the minimised state and focus: present does the last two.
  window->show();
  window->present();
}

// The scanner start of start-up or of the tray's restart; gives the failure text, if any.
runtime::Task<std::optional<std::string>> start_scanner_once(std::shared_ptr<Studio> studio, bool restart) {
#ifdef PELMOX_HAVE_LIFECYCLE
  co_return co_await backend_manager::start_scanner(*studio, restart);
#else
  (void)studio;
  (void)restart;
  co_return std::nullopt;
#endif
}

runtime::Task<void> stop_scanner_for_exit(std::shared_ptr<Studio> studio) {
#ifdef PELMOX_HAVE_LIFECYCLE
  (void)co_await backend_manager::stop_scanner(*studio);  // a failed stop does not keep the Studio open
#else
  (void)studio;
  co_return;
#endif
}

}  // namespace

void emit_action_error(const framework::AppHandle& app, const std::optional<std::string>& error) {
  if (error) app.emit(kActionErrorEvent, *error);
}

void handle_tray_menu_event(framework::AppHandle app, const std::string& id) {
  if (id == "toggle") {
    toggle_main_window(app);
  } else if (id == "scan") {
    spawn_scanner_action(app, std::string(kScanNowPath), false);
  } else if (id == "clear") {
    spawn_scanner_action(app, std::string(kClearHandPath), false);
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
  auto answer = co_await api::post_scanner_action(*studio, path, std::nullopt);
  if (answer) {
    app.emit(kActionTriggeredEvent, path);
  } else {
    emit_action_error(app, answer.error());
  }
}

runtime::Task<void> autostart_scanner_task(framework::AppHandle app) {
  auto studio = app.state<Studio>();
  if (!studio) co_return;
  emit_action_error(app, co_await start_scanner_once(studio, false));
}

runtime::Task<void> restart_scanner_task(framework::AppHandle app) {
  auto studio = app.state<Studio>();
  if (!studio) co_return;
  emit_action_error(app, co_await start_scanner_once(studio, true));
}

runtime::Task<void> exit_app_task(framework::AppHandle app) {
  co_await on_main_thread(app, [app]() {
    if (auto* overlay = app.window(kHqOverlayLabel)) overlay->destroy();
    return true;
  });
  if (auto studio = app.state<Studio>()) co_await stop_scanner_for_exit(studio);
  app.exit(0);
}

}  // namespace pelmox::main
