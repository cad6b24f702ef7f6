// Not built yet: each command answers "Команда пока недоступна." and nothing else.
#include "main/hotkey_commands.hpp"

namespace pelmox::main {

using framework::ErrorKind;
using framework::fail;
using framework::OrderedJson;
using framework::Result;

// Every parameter is unnamed and ignored; the call fails with the unsupported kind and the shared
// not-yet-available text, which reaches the page unchanged.
Result<OrderedJson> save_hotkeys(const framework::AppHandle&, HotkeyState&, std::string, std::string) {
  return fail(ErrorKind::unsupported, framework::kNotYetAvailableText);
}

Result<OrderedJson> hotkey_status(const framework::AppHandle&, HotkeyState&) {
  return fail(ErrorKind::unsupported, framework::kNotYetAvailableText);
}

Result<void> pause_hotkeys(const framework::AppHandle&, HotkeyState&, bool) {
  return fail(ErrorKind::unsupported, framework::kNotYetAvailableText);
}

// Takes the pad list as ordered JSON; like the other three, it never reads its arguments or
// touches the state.
Result<OrderedJson> save_pad_hotkeys(const framework::AppHandle&, HotkeyState&, OrderedJson) {
  return fail(ErrorKind::unsupported, framework::kNotYetAvailableText);
}

}  // namespace pelmox::main
