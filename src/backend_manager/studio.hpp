// The one shared record through which the native side reaches the scanner: project paths,
// the HTTP client, the port, the managed child with its last problem, the cached session,
// and the four asynchronous locks that keep start, stop, status, settings writes and the
// Python setup from running into each other.
//
// Lock order: setup_lock, then backend, then settings_lock, then session. A holder takes only
// locks later in this order, so no two tasks ever wait for each other. The blocking work a
// holder awaits (Python runs, the scanner's stop) takes no lock itself.
#pragma once

#include "backend_manager/backend_process.hpp"
#include "backend_manager/http_client.hpp"
#include "backend_manager/snippets.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/project_paths.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pelmox::backend_manager {

using python_environment::ProjectPaths;

// The bridge's scanner session, valid for `port` only while `session` is present.
struct SessionCache {
  std::uint16_t port = 0;
  std::optional<std::string> session;  // 32 ASCII hex digits

  // Forgets the session; `port` keeps its value.
  void clear() { session.reset(); }
};

struct BackendState {
  std::optional<BackendProcess> child;  // the scanner this program started and still manages
  std::optional<std::string> issue;     // the last problem shown beside "stopped"
  bool updating = false;                // the update installer has started: no more starts
};

struct Studio {
  Studio(ProjectPaths paths_, std::shared_ptr<HttpClient> client_)
      : paths(std::move(paths_)), client(std::move(client_)) {}
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

  const ProjectPaths paths;                  // fixed after start-up, read without a lock
  const std::shared_ptr<HttpClient> client;  // every request to the scanner
  runtime::AsyncLock<SessionCache> session;  // the bridge's session cache
  runtime::AsyncLock<BackendState> backend;  // the managed child, its issue, `updating`
  runtime::AsyncMutex settings_lock;         // one settings-script run at a time
  runtime::AsyncMutex setup_lock;            // Python setup / update; only ever tried
  // Where the scanner is addressed on 127.0.0.1. Relaxed loads and stores: it orders nothing
  // else, and a reader may see the old or the new value while a start changes it.
  std::atomic<std::uint16_t> port{kDefaultScannerPort};

  std::uint16_t current_port() const { return port.load(std::memory_order_relaxed); }
  void set_port(std::uint16_t value) { port.store(value, std::memory_order_relaxed); }
};

inline constexpr const char* kHttpClientFailedText = "the scanner's HTTP client could not be created";

// The setup step's construction, on the main thread: the client (800 ms to connect, 10 s in
// all, no proxy, no redirects), the locks free, no session, no child, and the port that
// `startup_port` read. Fails only when the client cannot be built.
framework::Result<std::shared_ptr<Studio>> build_studio(ProjectPaths paths, std::uint16_t port);

// The start-up read of the scanner's port, the interpreter probe and the settings script
// together, waits this long; a hung interpreter must not keep the window frozen, so past it
// the default port is used.
inline constexpr std::chrono::seconds kStartupSettingsLimit{5};

// The port that start-up uses: the settings file's when the environment needs no setup and
// the settings script answers in time, else 8765. Blocking.
std::uint16_t startup_port(const ProjectPaths& paths);

}  // namespace pelmox::backend_manager
