/*
 * Stands up the fake release server. The constructor makes a two-day P-256 authority and a server
 * certificate naming every host, writes an empty routes document, starts the Python server in its
 * own process group and reads its port. Tests then rewrite routes.json through set_routes() and
 * read journal.jsonl through journal(), and the destructor kills the group. A failed step is
 * reported as a test failure and leaves port_ at 0, so running() is false.
 */
#include "support/release_server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace pelmox::testing {
namespace {

namespace fs = std::filesystem;

// Runs openssl in cwd with a 30 s limit, capturing stderr so the failure message carries openssl's
// own text.
bool run_openssl(const std::vector<std::string>& args, const fs::path& cwd) {
  platform::SpawnOptions options;
  options.program = "openssl";
  options.args = args;
  options.cwd = cwd;
  options.err = platform::Stdio::capture;
  auto result = platform::run(options, std::chrono::seconds(30));
  if (!result) {
    ADD_FAILURE() << "openssl " << args.front() << " did not start: " << result.error();
    return false;
  }
  if (!result->success()) ADD_FAILURE() << "openssl " << args.front() << " failed: " << result->err;
  return result->success();
}

}  // namespace

ReleaseServer::ReleaseServer(const std::vector<std::string>& hosts) : hosts_(hosts) {
  const fs::path dir = folder_.path();
  std::string names;
  // Builds the subjectAltName list: hosts {"a", "b"} give "DNS:a,DNS:b".
  for (const auto& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
  test::write_file(dir / "server.ext", "subjectAltName=" + names + "\nextendedKeyUsage=serverAuth\n");
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The || chain stops at the first failing step, since each step needs files from the one before:
  // ca.key and ca.pem, then server.key and server.csr, then server.pem signed by the authority
  // with the names in server.ext.
  if (!run_openssl(
          with(with({"req", "-x509"}, ec),
               {"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Pelmox test authority", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}),
          dir) ||
      !run_openssl(
          with(with({"req"}, ec), {"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=release server"}),
          dir) ||
      !run_openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    "server.pem", "-days", "2", "-extfile", "server.ext"},
                   dir)) {
    return;
  }
  // Written before the spawn so that routes.json is in place when the server is handed its path.
  set_routes(nlohmann::json::object());
  platform::SpawnOptions options;
  options.program = "python3";
  options.args = {std::string(PELMOX_SOURCE_DIR) + "/tests/fixtures/release_server/release_server.py",
                  "--cert",
                  (dir / "server.pem").string(),
                  "--key",
                  (dir / "server.key").string(),
                  "--routes",
                  (dir / "routes.json").string(),
                  "--journal",
                  (dir / "journal.jsonl").string()};
  options.out = platform::Stdio::capture;
  options.err = platform::Stdio::inherit;
  // A group of its own, so that kill_group in the destructor signals the server and everything in
  // its group together.
  options.group = platform::GroupMode::new_group;
  auto child = platform::spawn(options);
  if (!child) {
    ADD_FAILURE() << "release server did not start: " << child.error();
    return;
  }
  server_ = std::move(child.value());
  // The first line is the port.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{server_.stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[64];
    ssize_t n = ::read(server_.stdout_fd(), buffer, sizeof buffer);
    if (n > 0) line.append(buffer, static_cast<size_t>(n));
    if (n == 0) break;
  }
  try {
    // stoi reads the leading digits and stops at the newline. An empty or non-numeric line throws,
    // and port_ stays 0.
    port_ = static_cast<std::uint16_t>(std::stoi(line));
  } catch (...) {
    ADD_FAILURE() << "release server gave no port";
  }
}

ReleaseServer::~ReleaseServer() {
  if (server_.pid() > 0) {
    (void)server_.kill_group(SIGKILL);
    // Reaps the killed server.
    server_.wait();
  }
}

std::vector<std::string> ReleaseServer::connect_to() const {
  std::vector<std::string> entries;
  for (const auto& host : hosts_) entries.push_back(host + ":443:127.0.0.1:" + std::to_string(port_));
  return entries;
}

void ReleaseServer::set_routes(const nlohmann::json& routes) const {
  // Written beside and renamed, so the server never reads half a document.
  test::write_file(folder_.path() / "routes.json.new", routes.dump());
  fs::rename(folder_.path() / "routes.json.new", folder_.path() / "routes.json");
}

std::vector<nlohmann::json> ReleaseServer::journal() const {
  std::vector<nlohmann::json> entries;
  std::ifstream in(folder_.path() / "journal.jsonl");
  for (std::string line; std::getline(in, line);) {
    // A missing file gives an empty list. Blank lines are skipped; any other line is one JSON
    // document, and a line that does not parse makes parse throw.
    if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
  }
  return entries;
}

void ReleaseServer::clear_journal() const { fs::remove(folder_.path() / "journal.jsonl"); }

}  // namespace pelmox::testing
