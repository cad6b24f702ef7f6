// Starting the scanner hidden and bound to the Studio's life, asking it to stop, and
// noticing when it has ended by itself.
//
// The scanner is `<interpreter> -B -m backend --auto --auto-pose --no-hotkeys`, run from the
// project root with its standard streams on the null device, inside a kill-on-close job
// (platform/scanner_job.hpp), with a fresh stop event (platform/stop_event.hpp) named in
// PELMOX_STOP_EVENT, and the Studio's environment with our variables set by the children's
// one rule (platform/child_environment.hpp). These run while the caller holds the `backend`
// lock of the scanner's process state.
#pragma once

#include "backend_manager/backend_process.hpp"
#include "framework/result.hpp"
#include "platform/child_environment.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmox::backend_manager {

struct BackendState;

using platform::EnvironmentVariable;

inline constexpr std::string_view kStopEventVariable = "PELMOX_STOP_EVENT";

// The interpreter's arguments.
inline constexpr std::array<std::string_view, 6> kScannerArguments = {"-B",     "-m",          "backend",
                                                                      "--auto", "--auto-pose", "--no-hotkeys"};

// What the stop gives the scanner to end by itself after the signal, and then the job's kill.
inline constexpr std::chrono::milliseconds kStopGrace{5000};
inline constexpr std::chrono::milliseconds kKillGrace{3000};

// The issue a scanner that ended by itself leaves behind.
inline constexpr std::string_view kScannerExitedText = "Сканер завершил работу. Подробности на вкладке «Логи».";

// ---- the three operations ----

// Creates the stop event, the job and the scanner inside it. `extra_variables` come before
// PELMOX_STOP_EVENT. Does not wait for the scanner to come up. Fails with the failing step's
// system error (platform::StopEvent::create, platform::ScannerJob, platform::spawn: an
// interpreter that is not there is not_found, one that may not be run rejected); whatever was
// created before the failing step is undone.
framework::Result<BackendProcess> launch_scanner_process(const std::filesystem::path& project_root,
                                                         const std::filesystem::path& interpreter,
                                                         const std::vector<EnvironmentVariable>& extra_variables);

// Signals the stop event, waits up to 5000 ms for the scanner, closes the job (whatever is
// left of its tree is killed), waits up to 3000 ms more, releases everything. Blocking, about
// 8 s at most; never fails.
void stop_scanner_process(BackendProcess process);

// When the managed child has ended by itself: forgets it, closes its job (its leftover
// children die), and sets the issue kScannerExitedText. Otherwise changes nothing.
// Never waits.
void reap_scanner_process(BackendState& state);

}  // namespace pelmox::backend_manager
