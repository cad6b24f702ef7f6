// The program's entry: describes the application to the framework (the global-shortcut
// facility, the window-event handler, the setup step, the command handler), builds the
// application context on a start-up thread with an 8 MiB stack, builds the application and
// runs the loop on the main thread until it ends.
#include "framework/application.hpp"
#include "framework/global_shortcuts.hpp"
#include "main/app_config.hpp"
#include "main/command_table.hpp"
#include "main/setup.hpp"
#include "main/window_events.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

namespace pelmox::main {
namespace {

constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;
constexpr int kStartFailed = 101;
constexpr std::string_view kThreadFailed = "unable to create thread with 8MiB stack: ";
constexpr std::string_view kContextFailed = "the generated application context failed during its creation";
constexpr std::string_view kStartFailedPrefix = "Pelmox failed to start: ";

struct ContextJob {
  std::optional<framework::AppContext> context;
  std::string error;
};

void* context_thread_body(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_app_context(generated::embedded_assets());
    auto icon = generated::window_icon_png();
    job->context->config.icon_png.assign(icon.begin(), icon.end());
  } catch (const std::exception& error) {
    job->error = error.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  std::cerr.flush();
  // The loop has ended: the process ends here without tearing down the run time's threads or
  // the toolkit, as it would from inside the loop.
  std::_Exit(status);
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
framework::AppContext build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, context_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::cerr << kThreadFailed << std::strerror(error) << " (os error " << error << ")" << std::endl;
    end_process(kStartFailed);
  }
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << kContextFailed << ": " << job.error << std::endl;
    end_process(kStartFailed);
  }
  return std::move(*job.context);
}

int app_main(int argc, char** argv) {
  framework::AppDescription description;
  // The one extension: the global-shortcut facility, with no shortcuts of its own (the setup
  // step registers each hotkey with its handler).
  description.extensions.push_back(framework::global_shortcuts_extension());
  description.window_event_handler = handle_window_event;
  // The scanner's port is read while the application and its window start.
  description.setup = [port_read = start_port_read()](framework::AppHandle& app) { return setup_app(app, port_read); };
  description.command_handler = dispatch_command;

  framework::AppContext context = build_context_on_thread();

  std::optional<framework::Application> app;
  try {
    app.emplace(framework::Application::build(std::move(description), std::move(context), argc, argv));
  } catch (const std::exception& error) {
    std::cerr << kStartFailedPrefix << error.what() << std::endl;
    end_process(kStartFailed);
  }
  end_process(app->run());
}

}  // namespace
}  // namespace pelmox::main

int main(int argc, char** argv) { return pelmox::main::app_main(argc, argv); }
