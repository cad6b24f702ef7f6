/*
 * Reads the start-up port within one budget shared by the interpreter probe and the settings
 * script, else the default port, and builds the link whose HTTP client serves each scanner
 * request.
 */
#include "backend_manager/scanner_state.hpp"

#include "backend_manager/snippets.hpp"

namespace pelmox::backend_manager {

std::uint16_t startup_port(const ProjectPaths& paths) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + kStartupSettingsLimit;
  // A fresh machine has no interpreter yet: do not even try the settings script then.
  if (python_environment::setup_required(paths, kStartupSettingsLimit)) return kDefaultScannerPort;
  // The settings run gets only what the probe left: a 1.2 s probe leaves 3800 ms of the 5 s.
  const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
  if (left <= milliseconds::zero()) return kDefaultScannerPort;
  auto settings = run_settings_python(paths, {"read"}, left);
  if (settings.ok()) return settings->port;
  return kDefaultScannerPort;
}

framework::Result<std::shared_ptr<ScannerLinkState>> build_scanner_link() {
  auto client = HttpClient::create(HttpClientSettings{std::chrono::milliseconds(800), std::chrono::seconds(10)});
  if (!client) return framework::fail(framework::ErrorKind::internal, kHttpClientFailedText);
  return std::make_shared<ScannerLinkState>(std::move(client));
}

}  // namespace pelmox::backend_manager
