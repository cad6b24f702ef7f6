// The settings file command: copies the template when the file is missing and opens the file
// in the desktop's text editor, on the main thread (the user waits for the editor to start).
#pragma once

#include "framework/result.hpp"

namespace pelmox::backend_manager {
struct Studio;
}

namespace pelmox::main {

framework::Result<void> open_environment(backend_manager::Studio& studio);

}  // namespace pelmox::main
