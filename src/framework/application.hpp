// Building and running the application: the main function describes the application (its
// extensions, window-event handler, setup step and command handler), builds it from the
// context and runs the loop on the main thread.
//
//   Application app = Application::build(std::move(description), std::move(context), argc, argv);
//   return app.run();  // the loop's exit status
#pragma once

#include "framework/app.hpp"
#include "framework/command.hpp"
#include "framework/config.hpp"
#include "framework/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::framework {

enum class WindowEvent {
  CloseRequested,  // the user asked to close it; the window is destroyed right after
  Destroyed,       // the window is gone; AppHandle::window(label) already gives null
};

// Called once on the main thread after the configured windows exist. A failure ends the program
// ("Failed to setup app: error encountered during setup hook: <text>", 101).
using SetupHook = std::function<Result<void>(AppHandle& app)>;
// Called on the main thread for every event of every window.
using WindowEventHandler = std::function<void(AppHandle& app, const std::string& label, WindowEvent event)>;
// Initialised while the application is built, before the loop runs; throwing a
// std::exception makes building fail with its text.
using Extension = std::function<void(AppHandle& app)>;

struct AppDescription {
  std::vector<Extension> extensions;
  WindowEventHandler window_event_handler;
  SetupHook setup;
  CommandHandler command_handler;
};

// Building failed: "Pelmox failed to start: " + what().
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Application {
 public:
  // Opens the display, creates the persistent web context (data under the local data folder
  // of the identifier), registers the asset scheme and the built-in commands, initialises the
  // extensions. Throws BuildError. Recognises one option of its own in argv:
  // "--pelmox-test-driver=<socket path>" (see framework/test_driver.hpp).
  static Application build(AppDescription description, AppContext context, int& argc, char**& argv);

  // Runs the loop: creates the configured windows, runs the setup step, then dispatches events
  // until exit() or until the last window is gone. Returns the exit status (101 when the
  // setup step or a configured window failed; the reason is on standard error).
  int run();

  AppHandle handle() const;

  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

 private:
  explicit Application(std::shared_ptr<AppCore> core);
  std::shared_ptr<AppCore> core_;
};

// Texts written to standard error by the framework.
inline constexpr std::string_view kSetupFailedPrefix = "Failed to setup app: ";
inline constexpr std::string_view kSetupHookError = "error encountered during setup hook: ";

}  // namespace pelmox::framework
