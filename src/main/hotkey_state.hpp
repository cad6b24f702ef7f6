// Holds the hotkeys' shared state.
#pragma once

namespace pelmox::main {

struct HotkeyState {};

}  // namespace pelmox::main
