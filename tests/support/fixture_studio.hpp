// The Studio's scanner states over the fixture scanner project (support/fixture_scanner.hpp),
// for tests that link the backend manager. Header-only: the support library has no Studio code.
#pragma once

#include "backend_manager/http_client.hpp"
#include "backend_manager/scanner_state.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/project_paths.hpp"
#include "support/fixture_scanner.hpp"

#include <cstdint>
#include <memory>
#include <utility>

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

}  // namespace pelmox::testing
