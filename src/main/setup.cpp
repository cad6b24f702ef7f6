#include "main/setup.hpp"

#include "backend_manager/http_client.hpp"
#include "backend_manager/snippets.hpp"
#include "backend_manager/studio.hpp"
#include "framework/config.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"
#include "main/hotkey_state.hpp"
#include "main/tray_actions.hpp"
#include "platform/folders.hpp"
#include "platform/window_caption.hpp"
#include "python_environment/project_paths.hpp"
#include "updater/updater_state.hpp"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>

namespace pelmox::main {
namespace {

using backend_manager::Studio;
using python_environment::ProjectPaths;

// The program's own folder: where an installed scanner project is shipped.
std::variant<std::filesystem::path, std::string> resource_folder() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return error.message();
  return executable.parent_path();
}

std::variant<ProjectPaths, std::string> project_paths() {
  auto resources = resource_folder();
  if (auto* error = std::get_if<std::string>(&resources)) return std::move(*error);
  auto local_data = platform::user_data_dir();
  if (!local_data) return std::string(kUnknownFolderText);
  auto resolved = python_environment::resolve_project_paths(std::get<std::filesystem::path>(resources), *local_data);
  if (auto* error = std::get_if<python_environment::PathsError>(&resolved)) return error->message;
  return std::get<ProjectPaths>(std::move(resolved));
}

const std::vector<framework::TrayMenuItem> kTrayMenu = {
    {"toggle", "Показать / Скрыть"},     {"scan", "Скан сейчас"}, {"clear", "Убрать из руки"},
    {"restart", "Перезапустить сканер"}, {"exit", "Выход"},
};

std::optional<std::string> build_tray(framework::AppHandle& app) {
  framework::TrayOptions options;
  options.id = kTrayId;
  options.tooltip = kTrayTooltip;
  options.menu = kTrayMenu;
  options.icon_png = app.config().icon_png;
  options.on_menu_click = [app](const std::string& id) { handle_tray_menu_event(app, id); };
  auto built = framework::Tray::create(std::move(options));
  if (auto* error = std::get_if<std::string>(&built)) return std::move(*error);
  // The application keeps the icon for the rest of the run.
  app.manage(std::shared_ptr<framework::Tray>(std::get<std::unique_ptr<framework::Tray>>(std::move(built))));
  return std::nullopt;
}

void light_caption(framework::AppHandle& app) {
  framework::Window* main_window = app.window("main");
  if (!main_window) return;
  if (auto handle = main_window->native_handle()) platform::set_caption_theme(handle, false);
}

}  // namespace

std::optional<std::string> setup_app(framework::AppHandle& app) {
  // 1. Where the scanner's project, data and settings are.
  auto paths = project_paths();
  if (auto* error = std::get_if<std::string>(&paths)) return std::move(*error);

  // 2.-4. The scanner's client, locks and port, then the state every command shares.
  auto studio = backend_manager::build_studio(std::get<ProjectPaths>(std::move(paths)));
  if (auto* error = std::get_if<std::string>(&studio)) return std::move(*error);
  app.manage(std::get<std::shared_ptr<Studio>>(std::move(studio)));

  // 5. The updater's state.
  app.manage(std::make_shared<updater::UpdaterState>());

  // 6. Tray icon and menu.
  if (auto error = build_tray(app)) return error;

  // 7. The main window's caption starts light; the page sets its stored theme once loaded.
  light_caption(app);

  // 8. The hotkeys' state.
  app.manage(std::make_shared<HotkeyState>());

  // 9. Start the scanner in the background.
  runtime::spawn(autostart_scanner_task(app));
  return std::nullopt;
}

}  // namespace pelmox::main
