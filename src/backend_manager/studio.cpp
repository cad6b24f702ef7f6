#include "backend_manager/studio.hpp"

#include "backend_manager/snippets.hpp"

namespace pelmox::backend_manager {

std::uint16_t startup_port(const ProjectPaths& paths) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + kStartupSettingsLimit;
  // A fresh machine has no interpreter yet: do not even try the settings script then.
  if (python_environment::setup_required(paths, kStartupSettingsLimit)) return kDefaultScannerPort;
  const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
  if (left <= milliseconds::zero()) return kDefaultScannerPort;
  auto settings = run_settings_python(paths, {"read"}, left);
  if (settings.ok()) return settings->port;
  return kDefaultScannerPort;
}

namespace {

// Sets the port from the settings and only then lets the scanner's callers pass.
runtime::Task<void> read_startup_port(std::shared_ptr<Studio> studio, runtime::AsyncMutex::Guard reading) {
  const ProjectPaths& paths = studio->paths;
  auto read = [&paths] { return startup_port(paths); };
  try {
    studio->set_port(co_await runtime::blocking(read));
  } catch (...) {
    // The read did not complete: the scanner is looked for on the default port.
  }
  studio->startup_read_pending.store(false, std::memory_order_release);
  reading.unlock();
}

}  // namespace

framework::Result<std::shared_ptr<Studio>> build_studio(ProjectPaths paths) {
  auto client = HttpClient::create(HttpClientSettings{std::chrono::milliseconds(800), std::chrono::seconds(10)});
  if (!client) return framework::fail(framework::ErrorKind::internal, kHttpClientFailedText);
  auto studio = std::make_shared<Studio>(std::move(paths), std::move(client));
  // Nobody else knows this Studio yet: the lock is free, and taken before anyone can ask.
  auto reading = studio->startup_read.try_lock();
  studio->startup_read_pending.store(true, std::memory_order_relaxed);
  runtime::spawn(read_startup_port(studio, std::move(*reading)));
  return studio;
}

runtime::Task<void> startup_port_known(Studio& studio) {
  if (!studio.startup_read_pending.load(std::memory_order_acquire)) co_return;
  auto passed = co_await studio.startup_read.lock();
}

}  // namespace pelmox::backend_manager
