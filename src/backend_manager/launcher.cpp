#include "backend_manager/launcher.hpp"

#include "backend_manager/scanner_state.hpp"
#include "platform/child_environment.hpp"

namespace pelmox::backend_manager {

framework::Result<BackendProcess> launch_scanner_process(const std::filesystem::path& project_root,
                                                         const std::filesystem::path& interpreter,
                                                         const std::vector<EnvironmentVariable>& extra_variables) {
  // Each step's owner undoes it if a later step fails: the job's close kills its guard, the
  // event's close removes its FIFO.
  auto stop_event = platform::StopEvent::create();
  if (!stop_event) return stop_event.failure();

  std::vector<EnvironmentVariable> extras = extra_variables;
  extras.emplace_back(kStopEventVariable, stop_event->name());

  auto job = platform::ScannerJob::create();
  if (!job) return job.failure();

  platform::SpawnOptions options;
  options.program = interpreter;
  options.args.assign(kScannerArguments.begin(), kScannerArguments.end());
  options.environment = platform::child_environment(platform::current_environment(), extras);
  options.cwd = project_root;
  options.in = platform::Stdio::null;
  options.out = platform::Stdio::null;
  options.err = platform::Stdio::null;
  auto process = job->spawn(std::move(options));
  if (!process) return process.failure();

  return BackendProcess(std::move(job.value()), std::move(process.value()), std::move(stop_event.value()));
}

void stop_scanner_process(BackendProcess process) {
  (void)process.stop_event.signal();  // a stop that cannot be asked for ends with the job
  process.process.wait_for(kStopGrace);
  process.job.close();
  process.process.wait_for(kKillGrace);
  // A process that is still there (stuck in the kernel) is left to a background reaper
  // rather than holding this thread.
  if (!process.process.finished()) process.process.detach();
  process.stop_event.close();
}

void reap_scanner_process(BackendState& state) {
  if (!state.child) return;
  if (!state.child->process.wait_for(std::chrono::milliseconds(0))) return;
  state.child.reset();  // closes the job, then the process, then the event
  state.issue = std::string(kScannerExitedText);
}

}  // namespace pelmox::backend_manager
