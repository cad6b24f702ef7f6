// The Studio's scanner states over the fixture scanner project (support/fixture_scanner.hpp),
// for tests that link the backend manager. Header-only: the support library has no Studio code.
#pragma once

#include "backend_manager/http_client.hpp"
#include "backend_manager/scanner_state.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/project_paths.hpp"
#include "support/fixture_scanner.hpp"
#include "support/run_task.hpp"

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelmox::testing {

// The project's folders as a checkout: root, data folder and settings file.
inline python_environment::ProjectPaths paths_of(const FixtureProject& project) {
  python_environment::ProjectPaths paths;
  paths.root = project.root();
  paths.data_dir = project.data_dir();
  paths.env_file = project.env_file();
  return paths;
}

// The three states the scanner's operations take, as the setup step registers them.
struct FixtureStudio {
  FixtureStudio(python_environment::ProjectPaths paths, std::shared_ptr<backend_manager::HttpClient> client,
                std::uint16_t port = backend_manager::kDefaultScannerPort)
      : environment(std::move(paths)), process(port), link(std::move(client)) {}

  python_environment::EnvironmentState environment;
  backend_manager::ScannerProcessState process;
  backend_manager::ScannerLinkState link;
};

// The states over `paths` with their own HTTP client, looking for the scanner on `port`.
inline std::shared_ptr<FixtureStudio> make_studio(python_environment::ProjectPaths paths, std::uint16_t port) {
  return std::make_shared<FixtureStudio>(std::move(paths), backend_manager::HttpClient::create(), port);
}

inline std::shared_ptr<FixtureStudio> make_studio(const FixtureProject& project) {
  return make_studio(paths_of(project), project.port());
}

// As many downloads of item 1's model as the client has shared connections, each dripped in
// by the scanner a KiB a second for about `seconds` (the head at once), so every one of those
// connections stays busy until then. Returns once the scanner has received all of them.
inline std::vector<std::future<backend_manager::HttpOutcome>> start_dripping_downloads(
    const backend_manager::HttpClient& client, const FixtureProject& project, int seconds) {
  constexpr std::string_view kPath = "/preview/items/1/model.glb";
  const FixtureClient scanner = project.client();
  scanner.script({{"method", "GET"},
                  {"path", kPath},
                  {"size", (seconds + 1) * 1024},
                  {"content_type", "model/gltf-binary"},
                  {"drip", {{"chunk", 1024}, {"interval_ms", 1000}}}});
  const auto before = scanner.requests("GET", kPath).size();
  std::vector<std::future<backend_manager::HttpOutcome>> downloads;
  for (long i = 0; i < backend_manager::kMaxConnections; ++i) {
    backend_manager::HttpRequest request;
    request.url = backend_manager::loopback_base_address(project.port()) + std::string(kPath);
    request.body_limit = backend_manager::kModelBodyLimit;
    downloads.push_back(start_task(client.send(std::move(request))));
  }
  const auto all_arrived = [&] {
    return scanner.requests("GET", kPath).size() - before == static_cast<std::size_t>(backend_manager::kMaxConnections);
  };
  EXPECT_TRUE(wait_until(all_arrived, std::chrono::seconds(30))) << "the downloads did not all reach the scanner";
  return downloads;
}

}  // namespace pelmox::testing
