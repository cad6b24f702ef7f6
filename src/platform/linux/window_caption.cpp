#include "platform/window_caption.hpp"

namespace pelmox::platform {

// The window's dark-theme variant is set by the framework; X11 has no separate caption colour.
void set_caption_theme(std::uintptr_t, bool) {}

}  // namespace pelmox::platform
