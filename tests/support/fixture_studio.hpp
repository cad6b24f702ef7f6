// A Studio over the fixture scanner project (support/fixture_scanner.hpp), for tests that link
// the backend manager. Header-only: the support library has no Studio code.
#pragma once

#include "backend_manager/http_client.hpp"
#include "backend_manager/studio.hpp"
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

// A Studio over `paths` with its own HTTP client, looking for the scanner on `port`.
inline std::shared_ptr<backend_manager::Studio> make_studio(python_environment::ProjectPaths paths,
                                                            std::uint16_t port) {
  auto studio = std::make_shared<backend_manager::Studio>(std::move(paths), backend_manager::HttpClient::create());
  studio->set_port(port);
  return studio;
}

inline std::shared_ptr<backend_manager::Studio> make_studio(const FixtureProject& project) {
  return make_studio(paths_of(project), project.port());
}

}  // namespace pelmox::testing
