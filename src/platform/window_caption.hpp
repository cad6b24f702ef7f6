// The native caption colours of a window (light or dark). On Windows this is the DWM caption
// colour and dark-mode attribute; elsewhere the toolkit's own theme variant already covers it
// and this does nothing.
#pragma once

#include <cstdint>

namespace pelmox::platform {

// `native_window` is the window system's handle of the top-level window (an HWND on Windows).
// Failures are ignored: the caption stays as it was.
void set_caption_theme(std::uintptr_t native_window, bool dark);

}  // namespace pelmox::platform
