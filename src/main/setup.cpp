#include "main/setup.hpp"

#include "backend_manager/scanner_state.hpp"
#include "framework/config.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"
#include "hotkeys/hotkeys.hpp"
#include "main/app_config.hpp"
#include "main/tray_actions.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "platform/window_caption.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/project_paths.hpp"
#include "updater/updater_state.hpp"
#include "updater/updates_folder.hpp"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace pelmox::main {
namespace {

using python_environment::ProjectPaths;

using framework::ErrorKind;
using framework::fail;
using framework::Result;

Result<ProjectPaths> project_paths() {
  // The program's own folder: where an installed scanner project is shipped.
  auto executable = platform::executable_path();
  if (!executable) return executable.failure();
  auto local_data = platform::user_data_dir();
  if (!local_data) return fail(ErrorKind::not_found, kUnknownFolderText);
  return python_environment::resolve_project_paths(executable.value().parent_path(), *local_data);
}

const std::vector<framework::TrayMenuItem> kTrayMenu = {
    {"toggle", "Показать / Скрыть"},     {"scan", "Скан сейчас"}, {"clear", "Убрать из руки"},
    {"restart", "Перезапустить сканер"}, {"exit", "Выход"},
};

Result<void> build_tray(framework::AppHandle& app) {
  framework::TrayOptions options;
  options.id = kTrayId;
  options.tooltip = kTrayTooltip;
  options.menu = kTrayMenu;
  options.icon_png = app.config().icon_png;
  options.on_menu_click = [app](const std::string& id) { handle_tray_menu_event(app, id); };
  auto built = framework::Tray::create(std::move(options));
  if (!built) return built.failure();
  // The application keeps the icon for the rest of the run.
  app.manage(std::shared_ptr<framework::Tray>(std::move(built).value()));
  return {};
}

void light_caption(framework::AppHandle& app) {
  framework::Window* main_window = app.window(kMainWindow);
  if (!main_window) return;
  if (auto handle = main_window->native_handle()) platform::set_caption_theme(handle, false);
}

}  // namespace

std::shared_future<std::uint16_t> start_port_read() {
  return std::async(std::launch::async | std::launch::deferred, [] {
    // Paths that cannot be resolved fail the setup step itself, before it asks for the port.
    auto paths = project_paths();
    return paths ? backend_manager::startup_port(paths.value()) : backend_manager::kDefaultScannerPort;
  });
}

Result<void> setup_app(framework::AppHandle& app, const std::shared_future<std::uint16_t>& port_read) {
  // 1. Where the scanner's project, data and settings are.
  auto paths = project_paths();
  if (!paths) return paths.failure();
  // A creation of the settings file killed midway left its temporary file beside it; the next
  // creation does not clear it (another may be underway then), so nothing but this would.
  platform::remove_leftover_temporaries(paths.value().env_file);

  // 2.-4. The environment's, the scanner link's and the scanner process's states: the client
  //    (the one step here that can fail), the locks free, and the port (read since the program
  //    started).
  auto environment = std::make_shared<python_environment::EnvironmentState>(std::move(paths).value());
  auto link = backend_manager::build_scanner_link();
  if (!link) return link.failure();
  auto process = std::make_shared<backend_manager::ScannerProcessState>(port_read.get());
  app.manage(std::move(environment));
  app.manage(std::move(link).value());
  app.manage(std::move(process));

  // 5. Updater: its state, and the removal of installers earlier runs left behind (none when
  //    the updates folder cannot be determined).
  app.manage(std::make_shared<updater::UpdaterState>());
  if (auto folder = updater::updates_dir()) runtime::spawn(updater::cleanup_updates_task(std::move(folder.value())));

  // 6. Tray icon and menu.
  if (auto tray = build_tray(app); !tray) return tray;

  // 7. The main window's caption starts light; the page sets its stored theme once loaded.
  light_caption(app);

  // 8. Hotkeys: the file, its combinations (a bad one fails the setup), the state, the grabs
  //    (a refused grab is only reported on standard error).
  auto start_action = [](const framework::AppHandle& app, std::string path) {
    spawn_scanner_action(app, std::move(path), true);
  };
  if (auto hotkeys = hotkeys::init_hotkeys(app, start_action); !hotkeys) return hotkeys;

  // 9. Start the scanner in the background.
  runtime::spawn(autostart_scanner_task(app));
  return {};
}

}  // namespace pelmox::main
