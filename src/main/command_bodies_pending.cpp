// Bodies not built yet: each answers "Команда пока недоступна." and nothing else. Whoever
// builds a body defines it in the file of its feature and deletes its stub here (one
// definition each, so a stub goes without touching the others).
#include "main/command_bodies.hpp"

namespace pelmox::main::commands {

Result<OrderedJson> save_hotkeys(const AppHandle&, HotkeyState&, std::string, std::string) {
  return framework::fail(framework::ErrorKind::unsupported, kNotYetAvailableText);
}

Result<OrderedJson> hotkey_status(const AppHandle&, HotkeyState&) {
  return framework::fail(framework::ErrorKind::unsupported, kNotYetAvailableText);
}

Result<void> pause_hotkeys(const AppHandle&, HotkeyState&, bool) {
  return framework::fail(framework::ErrorKind::unsupported, kNotYetAvailableText);
}

Result<OrderedJson> save_pad_hotkeys(const AppHandle&, HotkeyState&, Json) {
  return framework::fail(framework::ErrorKind::unsupported, kNotYetAvailableText);
}

Task<Result<OrderedJson>> check_for_updates(UpdaterState&) {
  co_return framework::fail(framework::ErrorKind::unsupported, kNotYetAvailableText);
}

Task<Result<void>> download_and_install_update(AppHandle, UpdaterState&, Studio&, std::string) {
  co_return framework::fail(framework::ErrorKind::unsupported, kNotYetAvailableText);
}


}  // namespace pelmox::main::commands
