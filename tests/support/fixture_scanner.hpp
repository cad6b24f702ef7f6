// The fixture scanner (tests/fixtures/scanner_project) for C++ tests: a private copy of
// the project with its own virtual environment, settings file and free port; starting and
// stopping it the way the Studio does; and a plain loopback HTTP client for the scanner's
// interface and the fixture's /__control/ hooks (described in tests/fixtures/README.md).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelmox::testing {

// One HTTP answer read whole. Header names are lower-cased.
struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;

  std::string header(const std::string& lower_name) const;
  nlohmann::json json() const;  // throws nlohmann::json::parse_error
};

// HTTP/1.1 over a fresh loopback connection per request ("Connection: close").
class FixtureClient {
 public:
  explicit FixtureClient(std::uint16_t port) : port_(port) {}

  std::uint16_t port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:<port>"

  // Throws std::runtime_error when no answer arrives within the time-out.
  HttpReply request(std::string_view method, std::string_view path, std::string_view body = {},
                    const std::vector<std::pair<std::string, std::string>>& headers = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  HttpReply get(std::string_view path) const { return request("GET", path); }
  // A changing request carrying Origin and the scanner's current session.
  HttpReply post_with_session(std::string_view path, const nlohmann::json& body = nullptr) const;

  bool healthy() const;  // GET /preview/health answers 200 with app "tessivork-library"

  // POST /__control/<name> with a JSON object; throws std::runtime_error unless 200.
  nlohmann::json control(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) const;
  nlohmann::json info() const;                   // GET /__control/info
  std::string session() const;                   // the session the scanner currently accepts
  int script(const nlohmann::json& spec) const;  // a scripted answer; gives its id
  void reset() const { control("reset"); }
  // Journal entries after `since`; only requests, optionally of one method and/or path.
  std::vector<nlohmann::json> journal(std::uint64_t since = 0) const;
  std::vector<nlohmann::json> requests(std::string_view method = {}, std::string_view path = {},
                                       std::uint64_t since = 0) const;

 private:
  std::uint16_t port_;
};

struct FixtureOptions {
  // false: the development layout without PELMOX_DATA_DIR: the data folder is the project
  // root and the settings file backend/.env. true: data folder <tmp>/data holding .env
  // and .venv, as with PELMOX_DATA_DIR set.
  bool separate_data_dir = false;
  // Lines appended to the settings file after "SERVER_PORT=<port>".
  std::string extra_env;
};

// A private copy of the fixture project in a fresh temporary folder, removed (with
// whatever scanner the helper started) on destruction.
class FixtureProject {
 public:
  explicit FixtureProject(FixtureOptions options = {});
  ~FixtureProject();
  FixtureProject(const FixtureProject&) = delete;
  FixtureProject& operator=(const FixtureProject&) = delete;

  const std::filesystem::path& folder() const { return folder_; }  // the temporary folder
  const std::filesystem::path& root() const { return root_; }      // holds backend/main.py
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& env_file() const { return env_file_; }
  std::filesystem::path venv_python() const { return data_dir_ / ".venv" / "bin" / "python"; }
  std::filesystem::path log_file() const { return data_dir_ / "logs" / "scanner.log"; }
  std::uint16_t port() const { return port_; }
  FixtureClient client() const { return FixtureClient(port_); }

  // Replaces the settings file's bytes (the port stays what port() says unless the
  // text names another).
  void write_env(const std::string& text) const;
  // Scripted behaviour of the snippet-side functions of backend.virtual_cam:
  // {"list_video_devices": "fail" | "hang" | {"value": ...}, ...}.
  void script_snippets(const nlohmann::json& plan) const;
  std::string read_log() const;

  // Starts the scanner the way the Studio does: the venv's python with
  // -B -m backend --auto --auto-pose --no-hotkeys, the project root as working folder,
  // standard streams on /dev/null, PELMOX_DATA_DIR / PELMOX_ENV_FILE / PELMOX_STOP_EVENT
  // set (the event a FIFO in the temporary folder), in a process group of its own.
  void start();
  bool wait_healthy(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void start_and_wait();  // start() + wait_healthy(), throws when it does not come up
  pid_t pid() const { return pid_; }
  const std::filesystem::path& stop_fifo() const { return stop_fifo_; }
  // Signals the stop event: one byte into the FIFO, which stays readable.
  void signal_stop();
  // Waits for the started scanner to end; gives its wait status, or nullopt on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // Kills the scanner's whole process group and reaps it.
  void kill();

 private:
  std::filesystem::path folder_, root_, data_dir_, env_file_, stop_fifo_;
  std::uint16_t port_ = 0;
  void close_lifeline();

  pid_t pid_ = -1;
  int stop_fd_ = -1;
  int lifeline_fd_ = -1;
};

// A gtest suite that shares one running fixture scanner: started before the suite's first
// test, stopped after its last.
class FixtureScannerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    project_ = new FixtureProject();
    project_->start_and_wait();
  }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }

  static FixtureClient scanner() { return project_->client(); }
  // How many requests with this method and path the scanner has journaled.
  static std::size_t count(std::string_view method, std::string_view path) {
    return scanner().requests(method, path).size();
  }

  static inline FixtureProject* project_ = nullptr;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_loopback_port();
// True while a process with this id exists and is not a zombie.
bool process_alive(pid_t pid);
// Polls `condition` every 20 ms until it holds or the time-out passes.
template <typename F>
bool wait_until(F condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace pelmox::testing
