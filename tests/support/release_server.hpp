// The fake release server (tests/fixtures/release_server) for the updater's tests and
// benchmark: HTTPS on 127.0.0.1 with a certificate authority made for this run, answering from
// a routes document the test rewrites, journaling every request.
#pragma once

#include "platform/process.hpp"
#include "support/files.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmox::testing {

class ReleaseServer {
 public:
  // A fresh authority and a server certificate for `hosts` (its names), then the server.
  explicit ReleaseServer(const std::vector<std::string>& hosts);
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  bool running() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // The authority's certificate (PEM), to trust instead of the system's store.
  std::filesystem::path ca_file() const { return folder_.path() / "ca.pem"; }
  // libcurl's CONNECT_TO entries sending each host's port 443 to this server.
  std::vector<std::string> connect_to() const;
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Replaces every route (see release_server.py); the next request sees them.
  void set_routes(const nlohmann::json& routes) const;
  // The requests journaled so far, oldest first.
  std::vector<nlohmann::json> journal() const;
  void clear_journal() const;

 private:
  test::TempFolder folder_{"pelmox-release-server"};
  std::vector<std::string> hosts_;
  platform::Child server_;
  std::uint16_t port_ = 0;
};

}  // namespace pelmox::testing
