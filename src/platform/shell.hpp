// Handing things to the desktop: an http/https address to the default browser, an installer or
// other program to the system with an argument list (never through a shell).
#pragma once

#include "platform/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pelmox::platform {

// The text of every launch failure (kind invalid_input for an address that is refused before
// anything starts, process otherwise); callers replace it with their own user-facing texts.
inline constexpr std::string_view kShellLaunchFailed = "Windows shell launch failed";

// Opens an http:// or https:// address with the desktop's default handler (xdg-open on
// Linux). Any other scheme, or a handler that cannot be started or reports failure, fails.
// Waits at most a few seconds for the handler to accept the address.
Result<void> open_address(std::string_view address);

// Starts `program` with `args`, detached; does not wait for it to end. Fails when the program
// does not exist or cannot be started.
Result<void> start_program(const std::string& program, const std::vector<std::string>& args);

// Hands a Windows installer to the system with its parameters (a blank-separated text, such as
// "/P /UPDATE /R"), without waiting for it. On Linux it runs under the runner program for
// Windows executables that the build names (PELMOX_INSTALLER_RUNNER, "wine" by default), found
// through PATH, as the leader of a new session: it outlives the Studio and whatever kills the
// Studio's process group, and inherits no descriptor but the standard three (on the null
// device). A runner that is missing or cannot be started fails like a refusing shell.
Result<void> open_installer(const std::string& installer, std::string_view parameters);

// The runner program of open_installer on this build.
std::string_view installer_runner();

// Whether `address` is an http/https address (scheme compared without letter case, a host
// present, no control characters or spaces).
bool is_web_address(std::string_view address);

}  // namespace pelmox::platform
