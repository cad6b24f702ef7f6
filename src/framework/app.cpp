#include "framework/app.hpp"

#include "framework/app_core.hpp"
#include "framework/config.hpp"
#include "framework/test_driver.hpp"
#include "framework/window_internals.hpp"
#include "platform/folders.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace pelmox::framework {

// ---------------------------------------------------------------------------------------------
// AppHandle

ManagedStates& AppHandle::states() const { return core_->states; }

void AppHandle::emit(std::string_view event, const Json& payload) const { emit_text(event, payload.dump()); }

void AppHandle::emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) const {
  emit_text(event, payload.dump());
}

void AppHandle::emit_text(std::string_view event, std::string payload_json) const {
  auto core = core_;
  run_on_main([core, event = std::string(event), text = std::move(payload_json)] { core->emit_on_main(event, text); });
}

void AppHandle::run_on_main(std::function<void()> fn) const { queue_on_main_loop(std::move(fn)); }

void queue_on_main_loop(std::function<void()> fn) {
  // Always queued, also from the main thread: callers rely on `fn` running after they return.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void AppHandle::exit(int status) const {
  auto core = core_;
  run_on_main([core, status] { core->quit(status); });
}

Window* AppHandle::window(std::string_view label) const { return core_->find_window(label); }

Window* AppHandle::create_window(const WindowOptions& options) const { return core_->create_window(options); }

const AppConfig& AppHandle::config() const { return core_->context.config; }

// ---------------------------------------------------------------------------------------------
// AppCore

Window* AppCore::find_window(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

Window* AppCore::find_window(WebKitWebView* view) {
  if (!view) return nullptr;
  for (auto& [label, window] : windows) {
    if (WindowInternals::web_view(*window) == view) return window.get();
  }
  return nullptr;
}

Window* AppCore::find_window(WebKitUserContentManager* manager) {
  if (!manager) return nullptr;
  for (auto& [label, window] : windows) {
    WebKitWebView* view = WindowInternals::web_view(*window);
    if (view && webkit_web_view_get_user_content_manager(view) == manager) {
      return window.get();
    }
  }
  return nullptr;
}

Window* AppCore::create_window(const WindowOptions& options) {
  if (options.label.empty() || windows.contains(options.label)) return nullptr;
  auto window = std::make_unique<Window>(*this, options);
  Window* raw = window.get();
  windows.emplace(options.label, std::move(window));
  if (first_window.empty()) {
    first_window = options.label;
    WindowInternals::create_view(*raw);
  } else if (first_page_loaded) {
    WindowInternals::create_view(*raw);
  } else {
    waiting_views.push_back(options.label);
  }
  return raw;
}

void AppCore::page_committed(Window& window) {
  drop_listeners(*this, WindowInternals::web_view(window));
  drop_byte_answers(WindowInternals::web_view(window));
}

void AppCore::page_loaded(Window& window) {
  if (first_page_loaded || window.label() != first_window) return;
  first_page_loaded = true;
  auto labels = std::move(waiting_views);
  for (const auto& label : labels) {
    if (Window* waiting = find_window(label)) WindowInternals::create_view(*waiting);
  }
}

void AppCore::window_destroyed(Window& window) {
  drop_listeners(*this, WindowInternals::web_view(window));
  drop_byte_answers(WindowInternals::web_view(window));
  std::string label = window.label();
  if (label == first_window && !first_page_loaded) {
    // The first page will never finish: let the waiting views start now.
    first_page_loaded = true;
    auto labels = std::move(waiting_views);
    for (const auto& waiting : labels) {
      if (Window* w = find_window(waiting); w && w != &window) WindowInternals::create_view(*w);
    }
  }
  auto node = windows.extract(label);  // the Window is deleted when `node` goes
  AppHandle app = handle();
  if (description.window_event_handler) description.window_event_handler(app, label, WindowEvent::Destroyed);
  if (windows.empty()) quit(0);
}

void AppCore::quit(int status) {
  if (exit_requested.exchange(true)) return;
  exit_status = status;
  if (loop_running) gtk_main_quit();
}

// ---------------------------------------------------------------------------------------------
// Application

namespace {

// Removes "--pelmox-test-driver=<path>" from argv and gives the path.
std::optional<std::string> take_test_driver_option(int& argc, char**& argv) {
  static constexpr std::string_view kOption = "--pelmox-test-driver=";
  std::optional<std::string> path;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with(kOption)) {
      path = std::string(arg.substr(kOption.size()));
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
  return path;
}

struct PressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const { webkit_memory_pressure_settings_free(settings); }
};

WebKitWebContext* make_web_context(const AppConfig& config) {
  auto data = platform::app_local_data_dir(config.identifier);
  auto cache = platform::app_cache_dir(config.identifier);
  if (!data || !cache) throw BuildError("no per-user data folder (HOME or XDG_DATA_HOME is not set)");
  std::error_code ignored;
  std::filesystem::create_directories(*data, ignored);
  std::string data_dir = (*data / "webview").string();
  std::string cache_dir = (*cache / "webview").string();
  GRef<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  // The engine sizes its web processes' memory limit by the machine (its RAM, up to 3 GB) and
  // releases memory only under pressure against it: from a third of the limit what it can
  // spare, from half what it holds critical. Below that, memory the page let go of long ago
  // stays mapped, and a session of ordinary use grew towards a gigabyte. A limit fit for these
  // pages makes it let go early; the process is never killed (no kill threshold).
  std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree> pressure(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMiB);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                                  "memory-pressure-settings", pressure.get(), nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// The network process commits local storage to its file about half a second after a page
// writes it, and nothing asks it to commit sooner; a process that ends at once loses what the
// page stored last (a theme chosen just before closing). So the program lingers for a moment
// after its loop, with no window left, while the web processes finish their work.
void let_website_data_settle() {
  const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
}

}  // namespace

Application::Application(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

AppHandle Application::handle() const { return core_->handle(); }

Application Application::build(AppDescription description, AppContext context, int& argc, char**& argv) {
  if (!context.assets) throw BuildError("no embedded front end");
  auto driver_path = take_test_driver_option(argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    throw BuildError(std::string("failed to initialize GTK: cannot open display: ") + (display ? display : ""));
  }

  auto core = std::make_shared<AppCore>();
  core->main_thread = std::this_thread::get_id();
  core->policy = compose_policy(context.config.content_security_policy, context.assets->script_hashes);
  core->context = std::move(context);
  core->description = std::move(description);
  g_set_prgname(core->context.config.identifier.c_str());
  g_set_application_name(core->context.config.product_name.c_str());

  core->web_context = make_web_context(core->context.config);
  core->register_scheme();
  if (driver_path) core->test_driver = std::make_unique<TestDriver>(*core, *driver_path);

  AppHandle app = core->handle();
  for (auto& extension : core->description.extensions) {
    try {
      extension(app);
    } catch (const std::exception& error) {
      throw BuildError(error.what());
    }
  }
  return Application(std::move(core));
}

int Application::run() {
  AppCore& core = *core_;
  bool setup_failed = false;
  // The windows and the setup step run once the loop is running, as its first work.
  AppHandle app = core.handle();
  app.run_on_main([&core, &setup_failed, app]() mutable {
    for (const auto& options : core.context.config.windows) {
      if (!core.create_window(options)) {
        std::cerr << kSetupFailedPrefix << "failed to create window `" << options.label << "`" << std::endl;
        setup_failed = true;
        core.quit(101);
        return;
      }
    }
    if (core.description.setup) {
      std::optional<std::string> error;
      try {
        if (auto done = core.description.setup(app); !done) error = done.error();
      } catch (const std::exception& thrown) {
        error = thrown.what();
      }
      if (error) {
        std::cerr << kSetupFailedPrefix << kSetupHookError << *error << std::endl;
        setup_failed = true;
        core.quit(101);
        return;
      }
    }
    if (core.test_driver) core.test_driver->start();
  });
  if (!core.exit_requested) {
    core.loop_running = true;
    gtk_main();
    core.loop_running = false;
  }
  if (!setup_failed) let_website_data_settle();
  return setup_failed ? 101 : core.exit_status.load();
}

}  // namespace pelmox::framework
