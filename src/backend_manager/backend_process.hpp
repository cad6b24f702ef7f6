// The scanner child that the Studio started and manages: its job (everything the scanner
// starts dies with it), its process and its stop event.
#pragma once

#include "platform/process.hpp"
#include "platform/scanner_job.hpp"
#include "platform/stop_event.hpp"

namespace pelmox::backend_manager {

// Move-only. Whoever holds it ends it exactly once: by `stop_scanner_process` or, once the
// process has ended, by `reap_scanner_process` (launcher.hpp). Dropping one that was handed
// to neither closes the job (the whole tree is killed), then the process, then the event.
struct BackendProcess {
  platform::ScannerJob job;
  platform::Child process;
  platform::StopEvent stop_event;

  BackendProcess(platform::ScannerJob job_, platform::Child process_, platform::StopEvent stop_event_)
      : job(std::move(job_)), process(std::move(process_)), stop_event(std::move(stop_event_)) {}
  BackendProcess(BackendProcess&&) noexcept = default;
  BackendProcess& operator=(BackendProcess&& other) noexcept {
    if (this != &other) {
      release();
      job = std::move(other.job);
      process = std::move(other.process);
      stop_event = std::move(other.stop_event);
    }
    return *this;
  }
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;
  ~BackendProcess() { release(); }

 private:
  void release() {
    job.close();
    process = platform::Child();
    stop_event.close();
  }
};

}  // namespace pelmox::backend_manager
