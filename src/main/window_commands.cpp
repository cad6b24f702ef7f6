// The window commands' bodies: the calling window's theme and the HQ overlay.
#include "main/command_bodies.hpp"
#include "main/hq_overlay.hpp"
#include "main/window_events.hpp"

namespace pelmox::main::commands {

Result<void> set_window_theme(const AppHandle& app, const std::string& window, std::string theme) {
  AppHandle handle = app;
  main::set_window_theme(handle, window, theme);
  return {};
}

Task<Result<void>> set_hq_overlay(AppHandle app, bool visible) {
  std::optional<std::string> error = co_await main::set_hq_overlay(app, visible);
  if (error) co_return framework::fail(framework::ErrorKind::process, *error);
  co_return Result<void>{};
}

}  // namespace pelmox::main::commands
